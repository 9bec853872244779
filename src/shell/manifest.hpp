#pragma once
// The application manifest, embedded at build time: the package's identity, the one window,
// and the updater's source. Nothing here changes at run time.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velk::shell {

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  std::string pre, build;
};
std::expected<SemVer, std::string> parse_semver(std::string_view text);

struct WindowSettings {
  std::string label, page, title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of a minisign public-key file
  std::string install_mode;
};

// Only what the shell uses is read; the file's other members are for the packaging tools.
struct AppManifest {
  std::string product_name, version_text, identifier;
  SemVer version;
  WindowSettings window;
  nlohmann::json updater;  // kept raw: the updater facility reads it when it is registered
};

std::expected<AppManifest, std::string> parse_manifest(std::string_view text);

// Reads the updater's settings; any missing or malformed value is an error, which fails start-up.
std::expected<UpdaterSettings, std::string> parse_updater_settings(const nlohmann::json& updater);

}  // namespace velk::shell
