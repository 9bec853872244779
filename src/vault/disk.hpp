#pragma once
// The few file-system calls the workspace needs beyond std::filesystem: one metadata read per
// entry (kind, size and time together), whole-file reads with the system's error, and renames
// and creations that never replace an entry appearing in between. The system's part is the
// platform layer's.
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/entries.hpp"

namespace velk::vault {

using platform::create_new_file;
using platform::entry_meta;
using platform::EntryMeta;
using platform::is_exists_error;
using platform::rename_no_replace;
using platform::rename_same_entry;
using platform::utf8_name;

// Whether the entry's metadata can be read, links followed.
bool entry_exists(const std::filesystem::path& p);
bool is_folder(const std::filesystem::path& p);

// The whole file.
std::expected<std::string, std::error_code> read_file_bytes(const std::filesystem::path& p);
// The same into `out`, reusing its storage (a scratch buffer for many files); `meta`, when given,
// receives the metadata of the file read, through the same open file.
std::expected<void, std::error_code> read_file_into(const std::filesystem::path& p, std::string& out,
                                                    EntryMeta* meta = nullptr);

// Deletes a file or a link, never a folder (which fails as "is a directory"); a missing entry
// fails too.
std::expected<void, std::error_code> remove_file(const std::filesystem::path& p);

}  // namespace velk::vault
