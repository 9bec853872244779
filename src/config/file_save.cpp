#include "config/file_save.hpp"

#include <filesystem>
#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace velk {

std::expected<void, std::string> file_save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto r = platform::write_file(std::filesystem::path(std::u8string(path.begin(), path.end())), data);
  if (!r) return std::unexpected(fmt::format("存不了 {}：{}", path, platform::os_error_text(r.error())));
  return {};
}

}  // namespace velk
