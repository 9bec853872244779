#include "platform/process.hpp"

#include <algorithm>
#include <shlobj.h>
#include <windows.h>

#include "platform/os_error.hpp"

namespace velk::platform {

namespace {

std::intptr_t to_int(HANDLE h) { return h ? reinterpret_cast<std::intptr_t>(h) : -1; }
HANDLE to_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

void close_handle(HANDLE& h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// Strict conversions: text that is not valid Unicode gives none.
bool to_wide(std::string_view s, std::wstring& out) {
  out.clear();
  if (s.empty()) return true;
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
  return true;
}

bool to_utf8(std::wstring_view w, std::string& out) {
  out.clear();
  if (w.empty()) return true;
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return true;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

bool ends_with_ci(std::wstring_view s, std::wstring_view suffix) {
  return s.size() >= suffix.size() && same_name(s.substr(s.size() - suffix.size()), suffix);
}

std::wstring system_program(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  std::wstring out = n > 0 && n < MAX_PATH ? std::wstring(dir, n) : std::wstring(L"C:\\Windows\\System32");
  out += L'\\';
  out += name;
  return out;
}

bool is_batch_file(std::wstring_view program) {
  return ends_with_ci(program, L".cmd") || ends_with_ci(program, L".bat");
}

const char kBadArguments[] = "batch file arguments are invalid";

// One argument as the C runtime's command-line parser reads it back.
void append_program_arg(std::wstring& cmd, std::wstring_view arg) {
  bool quote = arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
  if (!quote) {
    cmd += arg;
    return;
  }
  cmd += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only before a quote, which itself takes one more.
    cmd.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    cmd += c;
  }
  cmd.append(backslashes * 2, L'\\');
  cmd += L'"';
}

// One argument for a batch file run by the command interpreter. Everything but a short list of
// harmless characters is quoted, a quote is doubled, and "%" is broken up so that the interpreter
// expands no variable in it. Line breaks cannot be passed safely at all.
bool append_batch_arg(std::wstring& cmd, std::wstring_view arg) {
  if (arg.find_first_of(L"\r\n") != std::wstring_view::npos || arg.find(L'\0') != std::wstring_view::npos) return false;
  bool quote = arg.empty() || arg.back() == L'\\';
  for (wchar_t c : arg) {
    bool harmless = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                    std::wstring_view(L"#$*+-./:?@\\_").find(c) != std::wstring_view::npos;
    if ((c < 0x80 && !harmless) || c < 0x20 || (c >= 0x7F && c <= 0x9F)) quote = true;
  }
  if (quote) cmd += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      if (c == L'"') {
        cmd.append(backslashes, L'\\');
        cmd += L'"';
      } else if (c == L'%') {
        // "%%cd:~,%" expands to nothing, so what follows never forms a variable name.
        cmd += L"%%cd:~,";
      }
      backslashes = 0;
    }
    cmd += c;
  }
  if (quote) {
    cmd.append(backslashes, L'\\');
    cmd += L'"';
  }
  return true;
}

// Program to start and its command line; none when an argument cannot be passed safely.
bool command_line(const ChildRequest& request, std::wstring& application, std::wstring& cmd) {
  std::wstring program = request.program.wstring();
  std::vector<std::wstring> args;
  for (const std::string& a : request.args) {
    std::wstring w;
    if (!to_wide(a, w) || w.find(L'\0') != std::wstring::npos) return false;
    args.push_back(std::move(w));
  }
  if (is_batch_file(program)) {
    // A file name can hold neither a quote nor end in a backslash; one that does is refused.
    if (program.find(L'"') != std::wstring::npos || program.empty() || program.back() == L'\\') return false;
    application = system_program(L"cmd.exe");
    cmd = L"cmd.exe /e:ON /v:OFF /d /c \"\"" + program + L"\"";
    for (const std::wstring& a : args) {
      cmd += L' ';
      if (!append_batch_arg(cmd, a)) return false;
    }
    cmd += L'"';
    return true;
  }
  if (program.find(L'"') != std::wstring::npos) return false;
  application = program;
  cmd = L"\"" + program + L"\"";
  for (const std::wstring& a : args) {
    cmd += L' ';
    append_program_arg(cmd, a);
  }
  return true;
}

// The application's environment with the request's changes, sorted by name as the system keeps it,
// as one block of NUL-terminated entries.
bool environment_block(const ChildRequest& request, std::wstring& block) {
  std::vector<std::wstring> removed, entries;
  for (const std::string& n : request.env_remove) {
    std::wstring w;
    if (!to_wide(n, w)) return false;
    removed.push_back(std::move(w));
  }
  std::vector<std::wstring> set_entries;
  for (auto& [k, v] : request.env_set) {
    std::wstring wk, wv;
    if (!to_wide(k, wk) || !to_wide(v, wv)) return false;
    removed.push_back(wk);
    set_entries.push_back(wk + L"=" + wv);
  }
  wchar_t* env = GetEnvironmentStringsW();
  if (env) {
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
      std::wstring_view entry(p);
      // Names may begin with "=" (the per-drive folders); the name ends at the next "=".
      std::size_t eq = entry.find(L'=', 1);
      std::wstring_view name = entry.substr(0, eq);
      bool drop =
          std::any_of(removed.begin(), removed.end(), [&](const std::wstring& r) { return same_name(r, name); });
      if (!drop) entries.emplace_back(entry);
    }
    FreeEnvironmentStringsW(env);
  }
  entries.insert(entries.end(), set_entries.begin(), set_entries.end());
  std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    std::wstring_view an(a), bn(b);
    an = an.substr(0, an.find(L'=', 1));
    bn = bn.substr(0, bn.find(L'=', 1));
    return CompareStringOrdinal(an.data(), static_cast<int>(an.size()), bn.data(), static_cast<int>(bn.size()), TRUE) ==
           CSTR_LESS_THAN;
  });
  block.clear();
  for (const std::wstring& e : entries) {
    block += e;
    block += L'\0';
  }
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return true;
}

// Starts a process that inherits exactly the handles in `inherit` (its standard streams), none of
// the application's other inheritable handles.
bool create_process(const std::wstring& application, std::wstring cmd, const wchar_t* env, const wchar_t* cwd,
                    HANDLE in, HANDLE out, HANDLE err, PROCESS_INFORMATION& pi) {
  // The list must not name one handle twice.
  HANDLE inherit[3] = {in, nullptr, nullptr};
  std::size_t count = 1;
  for (HANDLE h : {out, err})
    if (std::find(inherit, inherit + count, h) == inherit + count) inherit[count++] = h;
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  bool ok = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherit, count * sizeof(HANDLE),
                                      nullptr, nullptr);
  if (ok) {
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in;
    si.StartupInfo.hStdOutput = out;
    si.StartupInfo.hStdError = err;
    si.lpAttributeList = list;
    // A group of its own, as the header promises: a console break meant for the application does
    // not reach the child's tree, and one sent to the group reaches only that tree.
    DWORD flags =
        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    ok = CreateProcessW(application.c_str(), cmd.data(), nullptr, nullptr, TRUE, flags, const_cast<wchar_t*>(env), cwd,
                        &si.StartupInfo, &pi);
  }
  DWORD saved = GetLastError();
  DeleteProcThreadAttributeList(list);
  SetLastError(saved);
  return ok;
}

}  // namespace

struct ChildAccess {
  static ChildProcess make(const PROCESS_INFORMATION& pi) {
    ChildProcess p;
    p.id_ = pi.dwProcessId;
    p.process_ = to_int(pi.hProcess);
    p.thread_ = to_int(pi.hThread);
    return p;
  }
};

std::ptrdiff_t PipeEnd::read(char* buf, std::size_t n) {
  DWORD got = 0;
  DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  if (!ReadFile(to_handle(h_), buf, want, &got, nullptr))
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;  // the writer closed its end
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t PipeEnd::write(const char* buf, std::size_t n) {
  DWORD put = 0;
  DWORD want = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
  if (!WriteFile(to_handle(h_), buf, want, &put, nullptr)) return -1;
  return static_cast<std::ptrdiff_t>(put);
}

void PipeEnd::close() {
  if (h_ != -1) CloseHandle(to_handle(h_));
  h_ = -1;
}

ChildProcess::~ChildProcess() {
  if (process_ != -1) CloseHandle(to_handle(process_));
  if (thread_ != -1) CloseHandle(to_handle(thread_));
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : id_(std::exchange(o.id_, 0)),
      reaped_(std::exchange(o.reaped_, true)),
      process_(std::exchange(o.process_, -1)),
      thread_(std::exchange(o.thread_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  if (this != &o) {
    if (process_ != -1) CloseHandle(to_handle(process_));
    if (thread_ != -1) CloseHandle(to_handle(thread_));
    id_ = std::exchange(o.id_, 0);
    reaped_ = std::exchange(o.reaped_, true);
    process_ = std::exchange(o.process_, -1);
    thread_ = std::exchange(o.thread_, -1);
  }
  return *this;
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (process_ == -1) return std::unexpected(os_error_text(ERROR_INVALID_HANDLE));
  if (WaitForSingleObject(to_handle(process_), INFINITE) == WAIT_FAILED)
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  DWORD code = 0;
  if (!GetExitCodeProcess(to_handle(process_), &code))
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  reaped_ = true;
  ExitStatus out;
  out.code = static_cast<std::int32_t>(code);
  return out;
}

void ChildProcess::kill_tree() {
  if (id_ == 0) return;
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (nul == INVALID_HANDLE_VALUE) return;
  SetHandleInformation(nul, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  std::wstring cmd = L"taskkill.exe /PID " + std::to_wstring(id_) + L" /T /F";
  PROCESS_INFORMATION pi{};
  if (create_process(system_program(L"taskkill.exe"), cmd, nullptr, nullptr, nul, nul, nul, pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CloseHandle(nul);
}

void ChildProcess::terminate() {
  if (process_ != -1) TerminateProcess(to_handle(process_), 1);
}

std::expected<SpawnedChild, std::string> spawn_child(const ChildRequest& request) {
  std::wstring application, cmd, env;
  if (!command_line(request, application, cmd)) return std::unexpected(std::string(kBadArguments));
  // The interpreter looks for a bare command name in the working folder before the search path
  // unless told not to; a child's working folder (a workspace) may hold files that came from
  // anywhere.
  ChildRequest with_env = request;
  if (is_batch_file(request.program.wstring()))
    with_env.env_set.emplace_back("NoDefaultCurrentDirectoryInExePath", "1");
  if (!environment_block(with_env, env)) return std::unexpected(std::string(kBadArguments));

  // The child's ends are inheritable, the application's are not; the attribute list below hands
  // the child only its own three.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in_r = nullptr, in_w = nullptr, out_r = nullptr, out_w = nullptr, err_r = nullptr, err_w = nullptr;
  auto close_all = [&] {
    for (HANDLE* h : {&in_r, &in_w, &out_r, &out_w, &err_r, &err_w}) close_handle(*h);
  };
  if (!CreatePipe(&in_r, &in_w, &sa, 0) || !CreatePipe(&out_r, &out_w, &sa, 0) || !CreatePipe(&err_r, &err_w, &sa, 0)) {
    std::string e = os_error_text(static_cast<int>(GetLastError()));
    close_all();
    return std::unexpected(e);
  }
  SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);

  std::wstring cwd = request.cwd.wstring();
  PROCESS_INFORMATION pi{};
  if (!create_process(application, cmd, env.c_str(), cwd.empty() ? nullptr : cwd.c_str(), in_r, out_w, err_w, pi)) {
    std::string e = os_error_text(static_cast<int>(GetLastError()));
    close_all();
    return std::unexpected(e);
  }
  close_handle(in_r);
  close_handle(out_w);
  close_handle(err_w);

  SpawnedChild child;
  child.process = ChildAccess::make(pi);
  child.stdin_pipe = PipeEnd(to_int(in_w));
  child.stdout_pipe = PipeEnd(to_int(out_r));
  child.stderr_pipe = PipeEnd(to_int(err_r));
  return child;
}

std::optional<std::string> env_var(const std::string& name) {
  std::wstring wname;
  if (!to_wide(name, wname)) return std::nullopt;
  SetLastError(0);  // an empty value also answers 0
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  if (got == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  value.resize(got);
  std::string out;
  if (!to_utf8(value, out)) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> home_dir() {
  // USERPROFILE first, as the tools themselves (and the runtimes they are written for) find their
  // configuration under it; the profile folder the system records when it is not set.
  if (DWORD n = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0); n > 1) {
    std::wstring profile(n, L'\0');
    profile.resize(GetEnvironmentVariableW(L"USERPROFILE", profile.data(), n));
    if (!profile.empty()) return std::filesystem::path(profile);
  }
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &raw);
  if (FAILED(hr) || !raw) {
    if (raw) CoTaskMemFree(raw);
    return std::nullopt;
  }
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return p;
}

std::vector<std::filesystem::path> split_search_path(std::string_view value) {
  std::vector<std::filesystem::path> out;
  std::string current;
  bool quoted = false;
  auto flush = [&] {
    std::wstring w;
    if (!current.empty() && to_wide(current, w)) out.emplace_back(w);
    current.clear();
  };
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      flush();
    } else {
      current += c;
    }
  }
  flush();
  return out;
}

}  // namespace velk::platform
