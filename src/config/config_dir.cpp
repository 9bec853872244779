/*
 * Finds the application's configuration folder, which is the platform's base config directory
 * joined with the app identifier, and creates it when missing. config_file_path builds on
 * config_dir, so every file path it answers has its folder made first.
 */
#include "config/config_dir.hpp"

#include <fmt/format.h>

#include "platform/dirs.hpp"
#include "platform/os_error.hpp"

namespace velk {

std::expected<std::filesystem::path, std::string> config_dir(const App& app) {
  auto base = platform::config_base_dir();
  if (!base) return std::unexpected(fmt::format("找不到配置目录：{}", base.error()));
  std::filesystem::path dir = *base / app.identifier;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(platform::os_error_text(ec));
  return dir;
}

std::expected<std::filesystem::path, std::string> config_file_path(const App& app, std::string_view file_name) {
  auto dir = config_dir(app);
  if (!dir) return dir;
  return *dir / std::string(file_name);
}

}  // namespace velk
