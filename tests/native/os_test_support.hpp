#pragma once
// The texts each system gives for the faults the suites provoke.
#include <string>
#include <string_view>

#include "platform/os_error.hpp"

namespace velk::test {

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

}  // namespace velk::test
