/*
 * Keeps each workspace folder's preferences in one JSON object file in the configuration
 * directory, keyed by the folder text exactly as the page sent it, and keeps the last workspace
 * folder as plain text in a second file there. Every change loads the whole map with load_prefs,
 * sets one entry and hands the map back to save_prefs, which replaces the file in a single step.
 * vault_prefs_on_load also reads and deletes the legacy file inside the workspace, and adopts its
 * value only when the map has no entry for that folder.
 */
#include "vault/prefs.hpp"

#include <fmt/format.h>

#include "config/config_dir.hpp"
#include "config/keep_aside.hpp"
#include "lib/text_file.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "vault/disk.hpp"
#include "vault/messages.hpp"
#include "vault/paths.hpp"
#include "lib/unicode_text.hpp"

namespace velk::vault {

namespace fs = std::filesystem;
using nlohmann::json;

std::expected<fs::path, std::string> prefs_path(const App& app) { return config_file_path(app, "prefs.json"); }

std::expected<fs::path, std::string> vault_txt_path(const App& app) { return config_file_path(app, "vault.txt"); }

namespace {

constexpr char kLegacyFile[] = ".velk.json";

// The store's object, or nothing when the file is missing or holds no object.
std::optional<json> read_prefs_object(const fs::path& path) {
  // Anything that is not a JSON object at the top level, such as an array or a scalar, counts as
  // no store at all.
  json doc = parse_strict_json(read_utf8_file(path));
  if (!doc.is_object()) return std::nullopt;
  return doc;
}

}  // namespace

PrefsMap load_prefs(const App& app) {
  PrefsMap map;
  auto path = prefs_path(app);
  if (!path) return map;
  auto doc = read_prefs_object(*path);
  if (!doc) return map;
  // Each top-level key becomes its own entry, and its value is kept as opaque JSON.
  for (auto& [k, v] : doc->items()) map[k] = v;
  return map;
}

std::string prefs_json_text(const PrefsMap& map) {
  json doc = json::object();
  for (auto& [k, v] : map) doc[k] = v;
  // Keys come out in the map's byte order with a two-space indent, so the same map always gives
  // the same text.
  return doc.dump(2);
}

std::expected<void, std::string> save_prefs(const App& app, const PrefsMap& map) {
  std::string text = prefs_json_text(map);
  auto path = prefs_path(app);
  if (!path) return std::unexpected(path.error());
  // A file that is there but not a readable object goes through keep_aside before it is
  // overwritten; if keep_aside fails, the save stops with kCannotSavePrefs and replace_file is
  // never reached.
  if (!read_prefs_object(*path))
    if (auto kept = keep_aside(*path); !kept) return std::unexpected(fmt::format(msg::kCannotSavePrefs, kept.error()));
  // Replaced in one step: a truncated file would read as empty and lose every workspace's entry.
  if (auto r = platform::replace_file(*path, text); !r)
    return std::unexpected(fmt::format(msg::kCannotSavePrefs, platform::os_error_text(r.error())));
  return {};
}

json vault_prefs_on_load(const App& app, const std::string& dir) {
  PrefsMap map = load_prefs(app);

  std::optional<json> legacy;
  auto root = workspace_path(dir);
  // An invalid dir gives an empty path, and the root test on the next line keeps that path from
  // being checked.
  const fs::path legacy_path = root ? *root / kLegacyFile : fs::path();
  std::error_code ec;
  if (root && fs::is_regular_file(legacy_path, ec)) {
    // Text that fails to parse leaves legacy empty, but the file is still removed below.
    if (json doc = parse_strict_json(read_utf8_file(legacy_path)); !doc.is_discarded()) legacy = std::move(doc);
    fs::remove(legacy_path, ec);  // a file that stays is tried again at the next load
  }

  // An existing entry wins over a legacy value read just above, and that legacy file has already
  // been deleted.
  if (auto it = map.find(dir); it != map.end()) return it->second;
  // A legacy file that holds JSON null counts as nothing to adopt.
  if (legacy && !legacy->is_null()) {
    map[dir] = *legacy;
    (void)save_prefs(app, map);  // the load goes on without the adoption being stored
    return *legacy;
  }
  return nullptr;
}

std::expected<void, std::string> prefs_write(const App& app, const std::string& dir, const json& prefs) {
  PrefsMap map = load_prefs(app);
  // Only this folder's entry changes; the other entries come from the map just loaded.
  map[dir] = prefs;
  return save_prefs(app, map);
}

std::expected<void, std::string> vault_remember(const App& app, const std::string& dir) {
  auto path = vault_txt_path(app);
  if (!path) return std::unexpected(path.error());
  // dir is stored as given, and vault_recall checks it when it is read back.
  if (auto r = platform::replace_file(*path, dir); !r)
    return std::unexpected(fmt::format(msg::kCannotRemember, platform::os_error_text(r.error())));
  return {};
}

std::optional<std::string> vault_recall(const App& app) {
  auto path = vault_txt_path(app);
  if (!path) return std::nullopt;
  auto text = read_utf8_file(*path);
  if (!text) return std::nullopt;
  // Trimming drops white space at either end, such as a trailing newline.
  std::string dir(trim_unicode(*text));
  auto root = workspace_path(dir);
  // Only a folder that still exists is recalled.
  if (dir.empty() || !root || !is_folder(*root)) return std::nullopt;
  return dir;
}

}  // namespace velk::vault
