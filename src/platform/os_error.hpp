#pragma once
#include <string>
#include <system_error>

namespace velk::platform {

// The system's message for an error code, without a trailing line break, followed by the code:
// "{message} (os error {code})".
std::string os_error_text(int code);
std::string os_error_text(const std::error_code& ec);

// The code of the last failed system call on this thread (errno, or GetLastError on Windows).
int last_os_error();

}  // namespace velk::platform
