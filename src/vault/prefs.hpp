#pragma once
// Two small stores in the configuration directory: prefs.json (each workspace folder's
// preferences, kept opaque) and vault.txt (the last workspace). Also the one-time adoption of
// the legacy per-workspace file .velk.json.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"

namespace velk::vault {

using PrefsMap = std::map<std::string, nlohmann::json>;  // keys ordered by their bytes

std::expected<std::filesystem::path, std::string> prefs_path(const App& app);
std::expected<std::filesystem::path, std::string> vault_txt_path(const App& app);

// Never fails: a missing, unreadable or malformed prefs.json is the empty map.
PrefsMap load_prefs(const App& app);
// The whole map, replacing the file in one step.
std::expected<void, std::string> save_prefs(const App& app, const PrefsMap& map);
// The exact text prefs.json holds for a map.
std::string prefs_json_text(const PrefsMap& map);

// The preferences step of vault_load: prefs.json's entry for dir, else the legacy file's value
// (adopted into prefs.json); the legacy file is removed either way. Never fails.
nlohmann::json vault_prefs_on_load(const App& app, const std::string& dir);

// Commands.
std::expected<void, std::string> prefs_write(const App& app, const std::string& dir, const nlohmann::json& prefs);
std::expected<void, std::string> vault_remember(const App& app, const std::string& dir);
std::optional<std::string> vault_recall(const App& app);

}  // namespace velk::vault
