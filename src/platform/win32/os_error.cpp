#include "platform/os_error.hpp"

#include <fmt/format.h>
#include <windows.h>

namespace velk::platform {

std::string os_error_text(int code) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string msg;
  if (n && buf) {
    while (n && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n')) --n;
    int len = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    msg.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), msg.data(), len, nullptr, nullptr);
  }
  if (buf) LocalFree(buf);
  return fmt::format("{} (os error {})", msg, code);
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return os_error_text(ec.value());
  return ec.message();
}

int last_os_error() { return static_cast<int>(GetLastError()); }

}  // namespace velk::platform
