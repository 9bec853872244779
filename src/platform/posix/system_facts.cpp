/*
 * Fixed facts about the POSIX host: an OS key chosen at compile time, path limits counted in
 * bytes, and errno codes for bad names.
 */
#include "platform/system_facts.hpp"

#include <cerrno>
#include <climits>

namespace velk::platform {

std::string_view os_key() {
#if defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

std::size_t max_path_units() { return PATH_MAX - 1; }  // bytes, the terminating NUL aside

// A UTF-8 path is measured in bytes, the same unit as the limit above.
std::size_t path_units(std::string_view utf8) { return utf8.size(); }

int name_too_long_error() { return ENAMETOOLONG; }

int invalid_name_error() { return EINVAL; }

bool device_names_reserved() { return false; }

std::string_view program_lookup_command() { return "which"; }

}  // namespace velk::platform
