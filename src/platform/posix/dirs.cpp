/*
 * Finds the configuration and data base folders on POSIX: an override from overridden_base_dir
 * first, then the XDG variable, then a fixed folder under HOME.
 */
#include "platform/dirs.hpp"

#include <cstdlib>

namespace velk::platform {

namespace {
std::expected<std::filesystem::path, std::string> xdg_dir(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  // Empty or relative values are ignored; for example, XDG_CONFIG_HOME="cfg" falls back to
  // "$HOME/.config".
  if (v && *v && std::filesystem::path(v).is_absolute()) return std::filesystem::path(v);
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / fallback;
  // Reached only when HOME is unset or empty as well.
  return std::unexpected(std::string("unknown path"));
}
}  // namespace

std::expected<std::filesystem::path, std::string> config_base_dir() {
  if (auto p = overridden_base_dir(true)) return *p;
  return xdg_dir("XDG_CONFIG_HOME", ".config");
}
std::expected<std::filesystem::path, std::string> data_base_dir() {
  if (auto p = overridden_base_dir(false)) return *p;
  return xdg_dir("XDG_DATA_HOME", ".local/share");
}

}  // namespace velk::platform
