#pragma once
// Custom themes as JSON files in the `themes` folder of the configuration directory, next to the
// guide for their authors. The files' content is handed to the page unjudged; the page checks it.
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"

namespace velk {

struct ThemesGuide {
  std::string dir;
  std::string guide;
};
void to_json(nlohmann::ordered_json& j, const ThemesGuide& g);

// The folder, created with its parents when missing.
std::expected<std::filesystem::path, std::string> themes_dir(const App& app);

// An entry name whose extension (after the last dot, which is not the first character) is
// exactly "json".
bool is_theme_file_name(const std::filesystem::path& name);

// The parsed value of every readable theme file, in listing order. Never fails.
nlohmann::ordered_json themes_read(const App& app);

// Deletes every theme file whose value is an object with this `id`.
std::expected<void, std::string> theme_delete(const App& app, const std::string& id);

std::expected<ThemesGuide, std::string> themes_guide_write(const App& app, const std::string& text);

}  // namespace velk
