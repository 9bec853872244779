#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/entries.hpp"

namespace velk::platform {

// Creates the file or replaces its whole content. Creates no folder.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file, read to its end. The file stays open for the read alone, and never stops
// another process from writing, renaming or replacing it meanwhile (on Windows it is opened
// with delete sharing), so a reader never makes a replace_file elsewhere fail. A folder fails
// with the system's "is a directory" code. A file under another process's lease (on Windows:
// an oplock) is read once the holder has flushed and let go, as an ordinary open waits for it.
// `meta`, when given, receives the stamped metadata of the very file read, taken through the
// same handle before reading: a replacement landing meanwhile never pairs one file's text with
// another's time, and a write into the file while it is read gives text at least as new as the
// time.
std::expected<void, std::error_code> read_file_into(const std::filesystem::path& path, std::string& out,
                                                    EntryMeta* meta = nullptr);

// Whether a failed read or write says the user has no permission for it (and not that the file
// was busy, the call interrupted or the device failing, which may pass).
bool is_permission_error(const std::error_code& ec);

inline std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  std::string out;
  if (auto r = read_file_into(path, out); !r) return std::unexpected(r.error());
  return out;
}

// Writes the whole content to a temporary file in the same folder, flushes it to disk and renames
// it over `path`, so a reader or a crash sees either the old file or the new one, never half.
// An existing file's permission bits (on Windows: its attributes, such as hidden) are kept. A
// replacement the system refuses for a moment because another program has the file open is
// tried again for a short while. On failure the temporary file is removed. `written`, when given,
// receives the stamped metadata of the file this call put in place, read through its own handle
// once it holds the name: another program replacing the file right after cannot lend it its time.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  EntryMeta* written = nullptr);

#if !defined(_WIN32)
// Writes all of `bytes` to a POSIX descriptor, retrying short and interrupted writes; false with
// errno set on failure.
bool write_all(int fd, std::string_view bytes);
#endif

}  // namespace velk::platform
