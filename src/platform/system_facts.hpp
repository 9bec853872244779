#pragma once
// Facts of the system the program is built for, for the code outside the platform layer that
// must word or size something the system's way.
#include <cstddef>
#include <string_view>

namespace velk::platform {

// The system's name in update manifests: "windows", "darwin" or "linux".
std::string_view os_key();

// The longest path the system takes, in its own units (bytes; on Windows UTF-16 units), and the
// length of UTF-8 text in those units.
std::size_t max_path_units();
std::size_t path_units(std::string_view utf8);

// The system's error codes for a name that is too long, and for one it cannot take at all.
int name_too_long_error();
int invalid_name_error();

// Whether the system takes some names as devices or under another name (CON, "a.", "b ").
bool device_names_reserved();

// The command a user runs in a terminal to find where a program is: "which" ("where" on Windows).
std::string_view program_lookup_command();

}  // namespace velk::platform
