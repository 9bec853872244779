#pragma once
// The application's commands: every feature's handlers behind the names the page calls.
#include <span>
#include <string_view>

#include "lib/dispatch.hpp"

namespace velk {

// The 31 commands; those of features not built yet are absent, so they answer "not found".
std::span<const CommandEntry> command_table();

// A command of the table by its exact name; null for any other name.
inline const CommandEntry* find_command(std::string_view name) { return find_command(command_table(), name); }

}  // namespace velk
