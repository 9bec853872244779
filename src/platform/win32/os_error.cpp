/*
 * Turns Windows system codes, HRESULTs and std::error_code values into one-line texts that end in
 * "(os error N)". system_message gets the system's own message and flattens it to one UTF-8 line.
 * error_text adds the number, or strerror's "Unknown error" form when the system has no text.
 * HRESULTs of the Win32 facility are unwrapped to their plain code, and the others are shown in
 * hex. C runtime codes are mapped to a matching system code where one exists; otherwise strerror
 * gives the text.
 */
#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "platform/win32/win_error.hpp"

namespace velk::platform {

namespace win32 {

std::string system_message(DWORD code) {
  wchar_t* buf = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate buf, hence the cast of its address
  // and the LocalFree below. n counts wide characters, and a failure leaves w empty.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  // One line, as strerror gives: inner line breaks become spaces, the end loses its breaks,
  // blanks and closing period.
  for (wchar_t& c : w)
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  while (!w.empty() && (w.back() == L' ' || w.back() == L'.')) w.pop_back();
  // Leading blanks go too; an all-blank message ends up empty, which error_text then replaces.
  size_t start = w.find_first_not_of(L' ');
  w.erase(0, start == std::wstring::npos ? w.size() : start);
  std::string msg;
  if (!w.empty()) {
    // The first call only measures the UTF-8 length and the second fills msg to that size; a
    // failed measure leaves msg empty.
    int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    msg.resize(static_cast<size_t>(len > 0 ? len : 0));
    if (len > 0)
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), msg.data(), len, nullptr, nullptr);
  }
  return msg;
}

std::string error_text(DWORD code) {
  std::string msg = system_message(code);
  // strerror's form for a code it does not know.
  if (msg.empty()) msg = fmt::format("Unknown error {}", code);
  return fmt::format("{} (os error {})", msg, code);
}

std::string hresult_text(HRESULT hr) {
  const auto bits = static_cast<unsigned long>(hr);
  // A Win32-facility HRESULT such as 0x80070005 is reported by its low code, here 5, as a plain
  // system error.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return error_text(HRESULT_CODE(hr));
  std::string msg = system_message(static_cast<DWORD>(bits));
  // Other HRESULTs are looked up whole and printed as eight hex digits.
  if (msg.empty()) msg = fmt::format("Unknown error 0x{:08X}", bits);
  return fmt::format("{} (os error 0x{:08X})", msg, bits);
}

}  // namespace win32

namespace {

// The C runtime's codes (which the standard library's file functions report) as the system
// codes that describe the same fault, so every text has the system's message and number.
DWORD win32_code_for_errno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTDIR: return ERROR_DIRECTORY;
    case EISDIR: return win32::kDirectoryNotSupported;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOSPC: return ERROR_DISK_FULL;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EBADF: return ERROR_INVALID_HANDLE;
    // 0 means no counterpart, so os_error_text falls back to strerror.
    default: return 0;
  }
}

}  // namespace

std::string os_error_text(int code) { return win32::error_text(static_cast<DWORD>(code)); }

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return os_error_text(ec.value());
  if (ec.category() == std::generic_category()) {
    if (DWORD w = win32_code_for_errno(ec.value())) return win32::error_text(w);
    return fmt::format("{} (os error {})", std::strerror(ec.value()), ec.value());
  }
  // Any other category keeps its own message, without a number.
  return ec.message();
}

int last_os_error() { return static_cast<int>(GetLastError()); }

}  // namespace velk::platform
