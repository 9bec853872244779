#include "platform/system_facts.hpp"

#include <windows.h>

namespace velk::platform {

std::string_view os_key() { return "windows"; }

std::size_t max_path_units() { return 32767; }  // a long path's UTF-16 units

std::size_t path_units(std::string_view utf8) {
  // One unit per UTF-8 sequence, two for those of four bytes.
  std::size_t n = 0;
  for (char c : utf8) {
    auto b = static_cast<unsigned char>(c);
    n += (b & 0xC0) != 0x80;
    n += b >= 0xF0;
  }
  return n;
}

int name_too_long_error() { return ERROR_FILENAME_EXCED_RANGE; }

int invalid_name_error() { return ERROR_INVALID_NAME; }

bool device_names_reserved() { return true; }

std::string_view program_lookup_command() { return "where"; }

}  // namespace velk::platform
