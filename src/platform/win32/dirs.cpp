/*
 * Gives the roaming and local application-data folders as the configuration and data bases, unless
 * overridden_base_dir supplies one first.
 */
#include "platform/dirs.hpp"

#include <shlobj.h>
#include <windows.h>

namespace velk::platform {

namespace {
std::expected<std::filesystem::path, std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  // The shell's string is freed with CoTaskMemFree on failure too; on success the path copies it
  // before the free.
  if (FAILED(hr) || !raw) {
    if (raw) CoTaskMemFree(raw);
    return std::unexpected(std::string("unknown path"));
  }
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return p;
}
}  // namespace

std::expected<std::filesystem::path, std::string> config_base_dir() {
  if (auto p = overridden_base_dir(true)) return *p;
  return known_folder(FOLDERID_RoamingAppData);
}
std::expected<std::filesystem::path, std::string> data_base_dir() {
  if (auto p = overridden_base_dir(false)) return *p;
  return known_folder(FOLDERID_LocalAppData);
}

}  // namespace velk::platform
