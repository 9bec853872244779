// No package installer runs unattended here: the verified package stays where it was staged.
#include "platform/update_install.hpp"

#include <fmt/format.h>

namespace velk::platform {

std::expected<void, std::string> start_update_installer(const std::filesystem::path& package, std::string_view) {
  return std::unexpected(fmt::format(
      "installing updates is not supported on this system; the verified package is at {}", package.string()));
}

}  // namespace velk::platform
