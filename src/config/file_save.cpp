#include "config/file_save.hpp"

#include <filesystem>
#include <fmt/format.h>

#include "lib/unicode_text.hpp"
#include "platform/system_facts.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace velk {

namespace {

constexpr char kCannotSave[] = "存不了 {}：{}";

}  // namespace

std::expected<void, std::string> file_save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // The system would stop reading the name at a NUL and write to the part before it; a relative
  // path (the save dialog gives none) would land below wherever this process started.
  const std::filesystem::path target = to_path(path);
  if (path.find('\0') != std::string::npos || !target.is_absolute())
    return std::unexpected(fmt::format(kCannotSave, path, platform::os_error_text(platform::invalid_name_error())));
  std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto r = platform::write_file(target, data);
  if (!r) return std::unexpected(fmt::format(kCannotSave, path, platform::os_error_text(r.error())));
  return {};
}

}  // namespace velk
