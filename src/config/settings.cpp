#include "config/settings.hpp"

#include <array>
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "config/config_dir.hpp"
#include "config/keep_aside.hpp"
#include "lib/text_file.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/protect.hpp"

namespace velk {

namespace {

// Values under these keys are credentials and never reach the disk in plain.
constexpr std::array<std::string_view, 3> kProtectedKeys{"wechat", "wechat-token", "reader-key"};
// Marks a protected value in settings.json; anything else under a protected key is a plain
// value left by hand or an earlier version, read as it is and protected at the next write.
constexpr std::string_view kSealedPrefix = "velk-sealed:v1:";

bool is_protected_key(std::string_view key) {
  for (auto k : kProtectedKeys)
    if (k == key) return true;
  return false;
}

// What the file holds: the readable map, plus protected values that cannot be turned back here
// (another account's file, a lost key). Those are hidden from the page but written back exactly
// as they were, so an unrelated change never destroys a credential.
struct StoredSettings {
  Settings visible;
  Settings sealed_only;
  // The file holds no settings map (or is missing): it reads as empty, and the next write keeps
  // it aside instead of writing over what may be the user's only copy of their settings.
  bool unreadable = false;
};

StoredSettings read_stored(const App& app) {
  StoredSettings out;
  auto path = settings_path(app);
  if (!path) return out;
  out.unreadable = true;
  nlohmann::json doc = parse_strict_json(read_utf8_file(*path));
  if (doc.is_discarded() || !doc.is_object()) return out;
  Settings raw;
  for (auto& [k, v] : doc.items()) {
    if (!v.is_string()) return out;
    raw[k] = v.get<std::string>();
  }
  out.unreadable = false;
  for (auto& [k, v] : raw) {
    if (is_protected_key(k) && v.starts_with(kSealedPrefix)) {
      auto plain = platform::unprotect_secret(app.identifier, k, std::string_view(v).substr(kSealedPrefix.size()));
      if (plain)
        out.visible[k] = *plain;
      else
        out.sealed_only[k] = v;
      continue;
    }
    out.visible[k] = v;
  }
  return out;
}

std::expected<void, std::string> write_stored(const App& app, const StoredSettings& s) {
  Settings disk = s.sealed_only;
  for (auto& [k, v] : s.visible) {
    if (!is_protected_key(k)) {
      disk[k] = v;
      continue;
    }
    auto sealed = platform::protect_secret(app.identifier, k, v);
    if (!sealed) return std::unexpected(fmt::format("存不了设置：{}", sealed.error()));
    disk[k] = std::string(kSealedPrefix) + *sealed;
  }
  std::string text = settings_json_text(disk);
  auto path = settings_path(app);
  if (!path) return std::unexpected(path.error());
  if (s.unreadable)
    if (auto kept = keep_aside(*path); !kept) return std::unexpected(fmt::format("存不了设置：{}", kept.error()));
  // Replaced in one step: the agent locator reads settings on worker threads while the page writes.
  if (auto r = platform::replace_file(*path, text); !r)
    return std::unexpected(fmt::format("存不了设置：{}", platform::os_error_text(r.error())));
  return {};
}

}  // namespace

std::string settings_json_text(const Settings& entries) {
  if (entries.empty()) return "{}";
  std::string out = "{\n";
  bool first = true;
  for (auto& [k, v] : entries) {
    if (!first) out += ",\n";
    first = false;
    out += "  ";
    out += nlohmann::json(k).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += ": ";
    out += nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  out += "\n}";
  return out;
}

std::expected<std::filesystem::path, std::string> settings_path(const App& app) {
  return config_file_path(app, "settings.json");
}

Settings load_settings(const App& app) { return read_stored(app).visible; }

std::optional<std::string> setting_get(const App& app, const std::string& key) {
  Settings s = load_settings(app);
  auto it = s.find(key);
  if (it == s.end()) return std::nullopt;
  return it->second;
}

Settings config_load(const App& app) { return load_settings(app); }

std::expected<void, std::string> config_write(const App& app, const std::string& key, const std::string& value) {
  StoredSettings s = read_stored(app);
  s.visible[key] = value;
  s.sealed_only.erase(key);
  return write_stored(app, s);
}

std::expected<void, std::string> config_remove(const App& app, const std::string& key) {
  StoredSettings s = read_stored(app);
  s.visible.erase(key);
  s.sealed_only.erase(key);
  return write_stored(app, s);
}

}  // namespace velk
