#pragma once
#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace velk::platform {

// Creates the file or replaces its whole content. Creates no folder.
std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes);

// Writes the whole content to a temporary file in the same folder, flushes it to disk and renames
// it over `path`, so a reader or a crash sees either the old file or the new one, never half.
// An existing file's permission bits are kept.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes);

#if !defined(_WIN32)
// Writes all of `bytes` to a POSIX descriptor, retrying short and interrupted writes; false with
// errno set on failure.
bool write_all(int fd, std::string_view bytes);
#endif

}  // namespace velk::platform
