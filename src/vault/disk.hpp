#pragma once
// The few file-system calls the workspace needs beyond std::filesystem: one metadata read per
// entry (kind, size and time together), whole-file reads with the system's error, and renames
// and creations that never replace an entry appearing in between.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace velk::vault {

struct EntryMeta {
  bool is_dir = false;
  std::uint64_t size = 0;        // what the file system reports, folders included
  std::int64_t mtime_sec = 0;    // last modification, seconds since the Unix epoch (may be < 0)
  std::uint32_t mtime_nsec = 0;  // and the nanoseconds within that second
};

// Metadata with links followed.
std::expected<EntryMeta, std::error_code> entry_meta(const std::filesystem::path& p);

// Whether the entry's metadata can be read, links followed.
bool entry_exists(const std::filesystem::path& p);
bool is_folder(const std::filesystem::path& p);

// The whole file.
std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& p);
// The same into `out`, reusing its storage (a scratch buffer for many files).
std::expected<void, std::error_code> read_file_into(const std::filesystem::path& p, std::string& out);

// Renames `from` to `to`, failing with "file exists" rather than replacing an entry at `to`.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

// Creates `path` with `bytes` only if nothing is there: the content is written and flushed to a
// temporary file beside it first, so the name never shows a half-written file. A taken name
// fails with std::errc::file_exists.
std::expected<void, std::error_code> create_new_file(const std::filesystem::path& path, std::string_view bytes);

// Deletes a file or a link, never a folder (which fails as "is a directory"); a missing entry
// fails too.
std::expected<void, std::error_code> remove_file(const std::filesystem::path& p);

// A directory entry's name as UTF-8, or nothing when it is not valid UTF-8.
std::optional<std::string> utf8_name(const std::filesystem::path& name);

bool is_exists_error(const std::error_code& ec);

}  // namespace velk::vault
