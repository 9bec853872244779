/*
 * Forwards whole-file reads to the platform layer and builds the removal and existence tests on
 * single metadata reads.
 */
#include "vault/disk.hpp"

#include "platform/files.hpp"

namespace velk::vault {

namespace fs = std::filesystem;

std::expected<std::string, std::error_code> read_file_bytes(const fs::path& p) { return platform::read_file(p); }

std::expected<void, std::error_code> read_file_into(const fs::path& p, std::string& out, EntryMeta* meta) {
  return platform::read_file_into(p, out, meta);
}

std::expected<void, std::error_code> remove_file(const fs::path& p) {
  std::error_code ec;
  // symlink_status makes a link itself the entry judged and removed, not its target.
  auto st = fs::symlink_status(p, ec);
  if (ec) return std::unexpected(ec);
  if (st.type() == fs::file_type::not_found)
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (st.type() == fs::file_type::directory) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  // A false return with no error means the entry vanished after the status read, so it counts as
  // missing.
  if (!fs::remove(p, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return std::unexpected(ec);
  return {};
}

bool entry_exists(const fs::path& p) { return entry_meta(p).has_value(); }

bool is_folder(const fs::path& p) {
  auto m = entry_meta(p);
  return m && m->is_dir;
}

}  // namespace velk::vault
