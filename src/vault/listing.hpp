#pragma once
// The workspace as the page first sees it: the file tree, every draft's text, every image as a
// data URI and the workspace's preferences.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"
#include "platform/entries.hpp"

namespace velk::vault {

inline constexpr int kMaxTreeDepth = 12;

struct TreeEntry {
  std::string name;
  std::string path;  // relative, "/"-separated
  bool is_dir = false;
  std::uint64_t size = 0;
  double updated_at = 0;
  std::optional<std::vector<TreeEntry>> children;  // none for a file
  std::optional<std::string> stamp;                // a file's stamp_text, when its metadata was read
};

struct Draft {
  std::string id;
  std::string name;
  std::string content;
  double updated_at = 0;
  std::optional<std::string> stamp;  // stamp_text of the very file the text was read from
  std::string digest;                // text_digest of `content`
};

void to_json(nlohmann::ordered_json& j, const TreeEntry& e);
void to_json(nlohmann::ordered_json& j, TreeEntry&& e);
void to_json(nlohmann::ordered_json& j, const Draft& d);

// The tree as JSON, its texts moved rather than copied.
nlohmann::ordered_json tree_to_json(std::vector<TreeEntry>&& tree);

// The entries of the folder `rel` ("" for dir itself) in tree order: folders first, then by
// lower-cased name; ignored names and names that are not UTF-8 left out. Folders below the
// twelfth level are listed with empty children. Never fails: what cannot be listed is empty.
std::vector<TreeEntry> walk_tree(const std::filesystem::path& dir, const std::string& rel, int depth);

// The file entries, depth first, each folder's contents at the folder's place.
std::vector<const TreeEntry*> flatten_files(const std::vector<TreeEntry>& tree);

// A draft file's text: LF line ends, no byte-order mark. The error is the system's text, or
// "stream did not contain valid UTF-8". `meta`, when given, receives the metadata of the file the
// text came from, read through the same open file.
std::expected<std::string, std::string> read_normalized_text(const std::filesystem::path& path,
                                                             platform::EntryMeta* meta = nullptr);
// The same for bytes already read.
std::expected<std::string, std::string> normalized_text(std::string bytes);

// Last modification in whole epoch milliseconds, links followed.
std::expected<double, std::string> file_mtime_ms(const std::filesystem::path& path);
std::expected<double, std::string> mtime_ms(const platform::EntryMeta& m);

// What tells this version of a file from another with the same time, as the page compares it:
// one opaque text of the file's identity on disk, its size and (on Linux) its change time.
// Nothing for metadata without an identity.
std::optional<std::string> stamp_text(const platform::EntryMeta& m);

// Commands.
std::expected<nlohmann::ordered_json, std::string> vault_load(const App& app, const std::string& dir);
// The root's entries; with a non-empty `path`, only the entry there, with everything beneath it, as
// the whole listing would show it (none when the listing would not hold it), so that a change the
// watcher names is listed without the rest of the workspace.
std::expected<std::vector<TreeEntry>, std::string> vault_tree(const std::string& dir,
                                                              const std::optional<std::string>& path = std::nullopt);

}  // namespace velk::vault
