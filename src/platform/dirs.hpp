#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velk::platform {

// The per-user folder that roams with the account and holds application settings
// ($XDG_CONFIG_HOME or ~/.config here; RoamingAppData on Windows). The error is the text to show.
std::expected<std::filesystem::path, std::string> config_base_dir();

// The per-user folder for data that must not travel with the settings
// ($XDG_DATA_HOME or ~/.local/share here; LocalAppData on Windows).
std::expected<std::filesystem::path, std::string> data_base_dir();

// For tests on every system: while set, the two folders above are these instead of the
// system's. Empty paths clear it.
void override_base_dirs(const std::filesystem::path& config, const std::filesystem::path& data);
// The folder the override gives, if one is set.
std::optional<std::filesystem::path> overridden_base_dir(bool config);

}  // namespace velk::platform
