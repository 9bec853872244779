#pragma once
// What the suites need to hold on either system: the texts the system gives for the faults
// they provoke, paths from UTF-8 text, and whether the Windows build runs under wine (which lacks
// a few of the system's behaviours).
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velk::test {

// A path from UTF-8 text on either system (a narrow literal means the ANSI code page on Windows).
inline std::filesystem::path u8path(std::string_view s) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// One fault as each system reports it: Linux's exact text, and the Windows system code whose
// text the Windows build must give in the same "{message} (os error N)" form.
struct OsFault {
  const char* linux_text;
  int windows_code;
};
inline constexpr OsFault kNoSuchFile{"No such file or directory (os error 2)", 2};    // ERROR_FILE_NOT_FOUND
inline constexpr OsFault kNoSuchFolder{"No such file or directory (os error 2)", 3};  // ERROR_PATH_NOT_FOUND
inline constexpr OsFault kIsADirectory{"Is a directory (os error 21)", 336};          // not supported on a folder
inline constexpr OsFault kNotADirectory{"Not a directory (os error 20)", 267};        // ERROR_DIRECTORY
inline constexpr OsFault kPermissionDenied{"Permission denied (os error 13)", 5};     // ERROR_ACCESS_DENIED

inline std::string os_text(const OsFault& f) {
#ifdef _WIN32
  return platform::os_error_text(f.windows_code);
#else
  return f.linux_text;
#endif
}

// Whether this is the Windows build running under wine, which says so through an export of
// its ntdll that Windows does not have.
inline bool under_wine() {
#ifdef _WIN32
  static const bool wine = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
#else
  return false;
#endif
}

}  // namespace velk::test
