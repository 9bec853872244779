// No package installer runs unattended here; the staged package is given up (the page shows its
// advice to download the new version from the release page).
#include "platform/update_install.hpp"

namespace velk::platform {

std::expected<void, std::string> start_update_installer(const std::filesystem::path&, std::string_view) {
  return std::unexpected(std::string("installing updates is not supported on this system"));
}

}  // namespace velk::platform
