#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace velk::platform {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r returns the message, which may not be in buf.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return fmt::format("{} (os error {})", msg, code);
}

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

int last_os_error() { return errno; }

}  // namespace velk::platform
