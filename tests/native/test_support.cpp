/*
 * Implements the environment, wine, process and folder helpers declared in the header, with one
 * branch per system. On Windows, names and values cross the wide-character C runtime functions by
 * way of the header's UTF-8 path conversions; elsewhere they go straight to POSIX setenv, unsetenv
 * and getenv. under_wine works its answer out once per process and then reuses it. process_gone
 * asks Windows through a process handle, and elsewhere reads the process state from /proc.
 */
#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <fstream>

namespace velk::test {

#ifdef _WIN32
namespace {
std::wstring wide(const std::string& s) { return from_utf8(s).wstring(); }
}  // namespace

void set_env(const std::string& k, const std::string& v) { ::_wputenv_s(wide(k).c_str(), wide(v).c_str()); }
// Giving _wputenv_s an empty value removes the variable rather than setting it to empty text.
void unset_env(const std::string& k) { ::_wputenv_s(wide(k).c_str(), L""); }
std::optional<std::string> get_env(const std::string& k) {
  const wchar_t* v = ::_wgetenv(wide(k).c_str());
  if (!v) return std::nullopt;
  return utf8(std::filesystem::path(v));
}
#else
void set_env(const std::string& k, const std::string& v) { ::setenv(k.c_str(), v.c_str(), 1); }
void unset_env(const std::string& k) { ::unsetenv(k.c_str()); }
std::optional<std::string> get_env(const std::string& k) {
  const char* v = std::getenv(k.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}
#endif

bool under_wine() {
#ifdef _WIN32
  // Wine's own system library exports its version; Windows' does not.
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
  }();
  return wine;
#else
  return false;
#endif
}

bool process_gone(int pid) {
#ifdef _WIN32
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  // A process that cannot be opened counts as gone, and that includes an id that never existed.
  if (!h) return true;
  bool ended = WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
  CloseHandle(h);
  return ended;
#else
  // A zombie has ended too: it only waits for its parent to collect it.
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!f || !std::getline(f, stat)) return true;
  // The state letter comes right after the last ')', because the command name in parentheses may
  // hold ')' or spaces. For "42 (a) b) S 1", p is the ')' before " S", so stat[p + 2] is 'S'.
  auto p = stat.rfind(')');
  return p == std::string::npos || p + 2 >= stat.size() || stat[p + 2] == 'Z' || stat[p + 2] == 'X';
#endif
}

#ifdef _WIN32
std::filesystem::path own_folder() {
  std::wstring buf(32768, L'\0');
  // The return value is the number of characters copied, without the terminator, so the resize
  // drops the unused zeros.
  DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  buf.resize(n);
  return std::filesystem::path(buf).parent_path();
}
#endif

}  // namespace velk::test
