#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace velk::platform {

// Opens the system file manager on the folder that holds `target` (an absolute path), with the
// entry selected where the file manager can do that. Blocks until the request is handed over.
// The error is the text to show after the caller's own phrase.
std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& target);

}  // namespace velk::platform
