#pragma once
// The global settings: a flat map of string keys to string values in settings.json, read afresh
// at every call and written whole.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "lib/app.hpp"

namespace velk {

using Settings = std::map<std::string, std::string>;  // std::less orders by the keys' bytes

std::expected<std::filesystem::path, std::string> settings_path(const App& app);
Settings load_settings(const App& app);
std::optional<std::string> setting_get(const App& app, const std::string& key);

// Commands.
Settings config_load(const App& app);
std::expected<void, std::string> config_write(const App& app, const std::string& key, const std::string& value);
std::expected<void, std::string> config_remove(const App& app, const std::string& key);

// The exact text settings.json holds for a map (plain values; protection happens before this).
std::string settings_json_text(const Settings& entries);

}  // namespace velk
