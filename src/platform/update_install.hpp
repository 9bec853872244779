#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk::platform {

// Starts the verified update package as the system's installer in the manifest's install mode
// ("passive", "basicUi" or "quiet") and returns once it runs; the caller then quits so the
// installer can replace the program. Where the system has no such installer the error says so
// (its text contains "not supported", which the page turns into its own advice).
std::expected<void, std::string> start_update_installer(const std::filesystem::path& package,
                                                        std::string_view install_mode);

}  // namespace velk::platform
