#pragma once
// Folder entries beyond std::filesystem: one metadata read per entry (kind, size and time
// together, the time to the system's own precision), renames and creations that never replace
// an entry appearing in between, and entry names as UTF-8.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace velk::platform {

struct EntryMeta {
  bool is_dir = false;
  std::uint64_t size = 0;        // what the file system reports, folders included
  std::int64_t mtime_sec = 0;    // last modification, seconds since the Unix epoch (may be < 0)
  std::uint32_t mtime_nsec = 0;  // and the nanoseconds within that second
  // Which file this is, beyond its time, so that a replacement keeping the time still shows:
  // its identity on disk (device and inode; on Windows the volume's serial number and the file
  // index) and, on Linux, its change time, which renaming a file onto the name and resetting its
  // times both move (0 on Windows). Filled only where `stamped` holds.
  bool stamped = false;
  std::uint64_t volume = 0, file_id = 0;
  std::int64_t ctime_sec = 0;
  std::uint32_t ctime_nsec = 0;
};

// Metadata with links followed. Stamped on POSIX, where one stat gives it all; on Windows the
// identity needs an open handle, which entry_meta_stamped pays for.
std::expected<EntryMeta, std::error_code> entry_meta(const std::filesystem::path& p);
std::expected<EntryMeta, std::error_code> entry_meta_stamped(const std::filesystem::path& p);

// Renames `from` to `to`, failing with "file exists" rather than replacing an entry at `to`.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

// Renames `from` to `to` where both name the same entry (a change of letter case only).
std::expected<void, std::error_code> rename_same_entry(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

// Creates `path` with `bytes` only if nothing is there: the content is written and flushed to a
// temporary file beside it first, so the name never shows a half-written file. A taken name
// fails with an error for which is_exists_error holds. `written`, when given, receives the
// stamped metadata of the file this call wrote, read through its own handle.
std::expected<void, std::error_code> create_new_file(const std::filesystem::path& path, std::string_view bytes,
                                                     EntryMeta* written = nullptr);

// Whether the error says that the name is taken, in the system's codes or the portable ones.
bool is_exists_error(const std::error_code& ec);

// A directory entry's name as UTF-8, or nothing when it is not valid UTF-8 (on Windows: holds
// an unpaired surrogate).
std::optional<std::string> utf8_name(const std::filesystem::path& name);

}  // namespace velk::platform
