// A stand-in for the command-line agents in the Windows suites, where shell scripts cannot run.
// The suites write `claude.cmd`/`codex.cmd` batch files (the form a package manager installs)
// that forward their arguments to this program, first the mode:
//   echo         prints its arguments, working folder, environment and input, then the kinds of
//                line a tool prints, and ends with code 3
//   bytes        prints a line that is not UTF-8 between two that are, and ends with code 0
//   sleep MS     waits MS milliseconds and ends with code 0
//   tree         starts a copy of itself that sleeps, prints both process ids and waits
// Copied as node.exe it is started with a script's path first (a name ending in ".js"): then it
// echoes, the script's path included.
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Raw bytes, so that nothing turns "\n" into "\r\n" on the way.
void put(DWORD stream, std::string_view s) {
  HANDLE h = GetStdHandle(stream);
  while (!s.empty()) {
    DWORD done = 0;
    if (!WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &done, nullptr) || done == 0) return;
    s.remove_prefix(done);
  }
}
void out(std::string_view s) { put(STD_OUTPUT_HANDLE, s); }

std::string read_input() {
  std::string all;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
  // As a shell's command substitution reads it: without the final line breaks.
  while (!all.empty() && (all.back() == '\n' || all.back() == '\r')) all.pop_back();
  return all;
}

int echo(const std::vector<std::wstring>& args) {
  for (const std::wstring& a : args) out("ARG:" + utf8(a) + "\n");
  wchar_t cwd[MAX_PATH * 4];
  DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(cwd)), cwd);
  out("CWD:" + utf8(std::wstring_view(cwd, n)) + "\n");
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1)
      if (*p != L'=') out("ENV:" + utf8(p) + "\n");  // not the per-drive folders
    FreeEnvironmentStringsW(env);
  }
  out("PROMPT:" + read_input() + "\n");
  out("{\"type\":\"system\",\"subtype\":\"init\"}\n");
  out("\n   \n\t\n");
  out("  padded line  \n");
  out("crlf line\r\n");
  put(STD_ERROR_HANDLE, "to stderr\n");
  out("no newline at the end");
  return 3;
}

int tree() {
  wchar_t self[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, self, static_cast<DWORD>(std::size(self)));
  std::wstring cmd = L"\"" + std::wstring(self) + L"\" sleep 300000";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return 1;
  out("GRANDCHILD:" + std::to_string(pi.dwProcessId) + "\n");
  out("CHILD:" + std::to_string(GetCurrentProcessId()) + "\n");
  WaitForSingleObject(pi.hProcess, INFINITE);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;
  std::wstring mode = argv[1];
  std::vector<std::wstring> rest(argv + 2, argv + argc);
  if (mode == L"echo") return echo(rest);
  if (mode.ends_with(L".js")) return echo(std::vector<std::wstring>(argv + 1, argv + argc));
  if (mode == L"bytes") {
    out("before\n\xff\xfe bad\nafter\n");
    return 0;
  }
  if (mode == L"sleep" && !rest.empty()) {
    Sleep(static_cast<DWORD>(std::stoul(rest[0])));
    return 0;
  }
  if (mode == L"tree") return tree();
  return 2;
}
