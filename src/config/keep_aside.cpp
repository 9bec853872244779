/*
 * Renames an unreadable store file to "<name>.bad" so that a later write does not overwrite it.
 */
#include "config/keep_aside.hpp"

#include "platform/os_error.hpp"

namespace velk {

namespace fs = std::filesystem;

std::expected<void, std::string> keep_aside(const fs::path& path) {
  std::error_code kind;
  if (!fs::is_regular_file(path, kind)) return {};
  fs::path aside = path;
  aside += ".bad";
  std::error_code ec;
  fs::rename(path, aside, ec);
  std::error_code gone;
  // A failed rename still counts as success when the file is gone anyway; only a file that remains
  // under the name yields the error.
  if (ec && fs::exists(path, gone)) return std::unexpected(platform::os_error_text(ec));
  return {};
}

}  // namespace velk
