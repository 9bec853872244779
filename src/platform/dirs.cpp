/*
 * Keeps a process-wide pair of test folders that stand in for the system's config and data
 * folders; one mutex guards both, so a reader never sees half an update.
 */
#include "platform/dirs.hpp"

#include <mutex>

namespace velk::platform {

namespace {
std::mutex override_lock;
std::filesystem::path config_override, data_override;
}  // namespace

void override_base_dirs(const std::filesystem::path& config, const std::filesystem::path& data) {
  std::lock_guard g(override_lock);
  config_override = config;
  data_override = data;
}

std::optional<std::filesystem::path> overridden_base_dir(bool config) {
  std::lock_guard g(override_lock);
  const auto& p = config ? config_override : data_override;
  if (p.empty()) return std::nullopt;
  return p;
}

}  // namespace velk::platform
