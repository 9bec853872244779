/*
 * Builds the workspace listing and the page's first load. walk_tree reads each folder recursively
 * into TreeEntry values, folders first, and flatten_files picks out their files. vault_load then
 * reads every draft's normalized text and every image's bytes from those files and turns it all
 * into ordered JSON, which keeps keys in insertion order. The time, stamp and digest sent with
 * each draft let a later save tell whether the file changed since it was read. vault_tree lists
 * either the whole root or one entry.
 */
#include "vault/listing.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <numeric>

#include "platform/os_error.hpp"
#include "vault/base64.hpp"
#include "vault/digest.hpp"
#include "vault/disk.hpp"
#include "vault/messages.hpp"
#include "vault/paths.hpp"
#include "vault/prefs.hpp"
#include "lib/unicode_text.hpp"

namespace velk::vault {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// Negative seconds are refused rather than mixed with positive nanoseconds. Nanoseconds are
// truncated to whole milliseconds, so 5 s and 1,999,999 ns give 5001.
std::expected<double, std::string> mtime_ms(const EntryMeta& m) {
  if (m.mtime_sec < 0) return std::unexpected(msg::kTimeBeforeEpoch);
  std::int64_t ms = m.mtime_sec * 1000 + m.mtime_nsec / 1000000;
  return static_cast<double>(ms);
}

// Fields are joined by ':' in hex, with the change time last as seconds and nine-digit
// nanoseconds: volume 0x10, id 255, size 16 and change time 7 s 5 ns give "10:ff:10:7.000000005".
std::optional<std::string> stamp_text(const EntryMeta& m) {
  if (!m.stamped) return std::nullopt;
  return fmt::format("{:x}:{:x}:{:x}:{}.{:09}", m.volume, m.file_id, m.size, m.ctime_sec, m.ctime_nsec);
}

namespace {

// A listed entry's metadata with its stamp, in one call of the system where the stamp can be had
// (on Windows it takes an open handle); the plain metadata where it cannot.
std::expected<EntryMeta, std::error_code> listed_meta(const fs::path& full) {
  // The stamped call's error is dropped; only the plain metadata's failure reaches the caller.
  if (auto stamped = platform::entry_meta_stamped(full)) return stamped;
  return entry_meta(full);
}

// A time before the epoch shows as 0. Folders never carry a stamp, and files carry one only when
// their metadata had one.
void take_meta(TreeEntry& e, const EntryMeta& meta) {
  e.is_dir = meta.is_dir;
  e.size = meta.size;
  e.updated_at = mtime_ms(meta).value_or(0);
  if (!e.is_dir) e.stamp = stamp_text(meta);
}

// Folders first, then the lower-cased names' UTF-8 bytes; equal keys keep the listing's order.
void sort_tree_order(std::vector<TreeEntry>& list) {
  // Lower-cased keys are made once per entry instead of in every comparison, and indices are
  // sorted so each entry is moved only once. A folder "B" with files "b.md" and "A.md" gives B,
  // A.md, b.md.
  std::vector<std::string> keys;
  keys.reserve(list.size());
  for (const TreeEntry& e : list) keys.push_back(to_lower(e.name));
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (list[a].is_dir != list[b].is_dir) return list[a].is_dir;
    return keys[a] < keys[b];  // char_traits<char> compares as unsigned bytes
  });
  std::vector<TreeEntry> sorted;
  sorted.reserve(list.size());
  for (size_t i : order) sorted.push_back(std::move(list[i]));
  list = std::move(sorted);
}

// An entry with children, that is a folder, is walked into and never added itself. The pointers
// point into `tree`, which must stay unchanged while they are used.
void flatten_into(const std::vector<TreeEntry>& tree, std::vector<const TreeEntry*>& out) {
  for (const TreeEntry& e : tree) {
    if (e.children)
      flatten_into(*e.children, out);
    else
      out.push_back(&e);
  }
}

// The entry `rel` as walk_tree lists it in its folder: within the depth limit, no ignored segment.
std::vector<TreeEntry> entry_at(const fs::path& root, const std::string& rel, const fs::path& full) {
  std::vector<TreeEntry> out;
  // The count of '/' in rel is the depth of the folder walk_tree would list the entry in.
  // "a/b/c.md" counts 2, and a depth past kMaxTreeDepth is dropped, as the full walk drops it.
  const auto depth = static_cast<int>(std::count(rel.begin(), rel.end(), '/'));
  if (depth > kMaxTreeDepth || !not_ignored(rel)) return out;
  auto meta = listed_meta(full);
  // Unlike walk_tree, which keeps an entry whose metadata fails with zero values, this leaves such
  // an entry out.
  if (!meta) return out;
  TreeEntry e;
  e.path = rel;
  e.name = rel.substr(rel.rfind('/') + 1);
  take_meta(e, *meta);
  if (e.is_dir) e.children = walk_tree(root, rel, depth + 1);
  out.push_back(std::move(e));
  return out;
}

}  // namespace

ordered_json tree_to_json(std::vector<TreeEntry>&& tree) {
  ordered_json out = ordered_json::array();
  out.get_ref<ordered_json::array_t&>().reserve(tree.size());
  for (TreeEntry& e : tree) out.push_back(ordered_json(std::move(e)));
  return out;
}

// Keys are written in this fixed order, which ordered_json keeps. Strings and children are moved
// out of `e`. A file gets "children": null, and "stamp" appears only when present.
void to_json(ordered_json& j, TreeEntry&& e) {
  j = ordered_json::object();
  j["name"] = std::move(e.name);
  j["path"] = std::move(e.path);
  j["isDir"] = e.is_dir;
  j["size"] = e.size;
  j["updatedAt"] = e.updated_at;
  j["children"] = e.children ? tree_to_json(std::move(*e.children)) : ordered_json(nullptr);
  if (e.stamp) j["stamp"] = std::move(*e.stamp);
}

void to_json(ordered_json& j, const TreeEntry& e) {
  TreeEntry copy = e;
  to_json(j, std::move(copy));
}

void to_json(ordered_json& j, const Draft& d) {
  j = ordered_json::object();
  j["id"] = d.id;
  j["name"] = d.name;
  j["content"] = d.content;
  j["updatedAt"] = d.updated_at;
  if (d.stamp) j["stamp"] = *d.stamp;
  j["digest"] = d.digest;
}

std::vector<TreeEntry> walk_tree(const fs::path& dir, const std::string& rel, int depth) {
  std::vector<TreeEntry> list;
  if (depth > kMaxTreeDepth) return list;
  const fs::path folder = rel.empty() ? dir : dir / to_path(rel);

  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // A failure to open or advance the iterator ends the listing quietly, keeping what was read so
  // far.
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& full = it->path();
    std::optional<std::string> name = utf8_name(full.filename());
    if (!name || is_ignored_name(*name)) continue;

    TreeEntry e;
    e.path = join_rel(rel, *name);
    e.name = std::move(*name);
    // When the metadata cannot be read, the entry stays a file of size 0 and time 0, with no
    // children.
    if (auto meta = listed_meta(full)) take_meta(e, *meta);
    if (e.is_dir) e.children = walk_tree(dir, e.path, depth + 1);
    list.push_back(std::move(e));
  }
  sort_tree_order(list);
  return list;
}

std::vector<const TreeEntry*> flatten_files(const std::vector<TreeEntry>& tree) {
  std::vector<const TreeEntry*> out;
  flatten_into(tree, out);
  return out;
}

std::expected<std::string, std::string> read_normalized_text(const fs::path& path, EntryMeta* meta) {
  std::string bytes;
  if (auto r = vault::read_file_into(path, bytes, meta); !r) return std::unexpected(platform::os_error_text(r.error()));
  return normalized_text(std::move(bytes));
}

std::expected<std::string, std::string> normalized_text(std::string text) {
  if (!is_valid_utf8(text)) return std::unexpected(msg::kNotUtf8);
  // Only a CR directly followed by LF is dropped, in one pass, so CR CR LF becomes CR LF and a
  // lone CR stays. A byte-order mark is then removed only at the very start.
  if (text.find("\r\n") != std::string::npos) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    text = std::move(out);
  }
  if (text.size() >= 3 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

std::expected<double, std::string> file_mtime_ms(const fs::path& path) {
  auto meta = entry_meta(path);
  if (!meta) return std::unexpected(fmt::format(msg::kNoFileTime, platform::os_error_text(meta.error())));
  return mtime_ms(*meta);
}

std::expected<ordered_json, std::string> vault_load(const App& app, const std::string& dir) {
  auto checked = workspace_path(dir);
  if (!checked) return std::unexpected(checked.error());
  const fs::path root = std::move(*checked);
  std::error_code ec;
  // The folder is created if missing, so a new workspace loads as an empty one instead of failing.
  fs::create_directories(root, ec);
  if (ec) return std::unexpected(fmt::format(msg::kCannotCreateVault, platform::os_error_text(ec)));

  std::vector<TreeEntry> tree = walk_tree(root, "", 0);

  std::vector<Draft> drafts;
  std::map<std::string, std::string> images;  // sorted bytewise, as the reply lists them
  std::string scratch;                        // an image's bytes, on their way to base64
  // The pointers point into `tree`, so the tree is turned into JSON only after this loop, because
  // tree_to_json moves its strings out.
  for (const TreeEntry* file : flatten_files(tree)) {
    const fs::path path = root / to_path(file->path);
    if (is_draft_ext(lower_ext(file->name))) {
      // The time and stamp of the file the text came from, which is the listed one unless it was
      // replaced since it was listed.
      EntryMeta meta;
      // The digest is taken of this normalized text, the same text sent to the page, with the time
      // and stamp of the file it was read from.
      auto text = read_normalized_text(path, &meta);
      if (!text) continue;  // an unreadable draft is left out of the load
      std::string digest = text_digest(*text);
      drafts.push_back({file->path, file_stem(file->name), std::move(*text), mtime_ms(meta).value_or(0),
                        stamp_text(meta), std::move(digest)});
      continue;
    }
    std::string_view mime = mime_for(file->name);
    if (!is_image_mime(mime)) continue;
    if (!read_file_into(path, scratch)) continue;  // so is an unreadable image
    images.emplace(file->path, data_uri(mime, scratch));
  }
  // Newest first; the sort is stable, so drafts with the same time keep tree order.
  std::stable_sort(drafts.begin(), drafts.end(),
                   [](const Draft& a, const Draft& b) { return a.updated_at > b.updated_at; });

  ordered_json draft_list = ordered_json::array();
  draft_list.get_ref<ordered_json::array_t&>().reserve(drafts.size());
  for (Draft& d : drafts) {
    ordered_json j = ordered_json::object();
    j["id"] = std::move(d.id);
    j["name"] = std::move(d.name);
    j["content"] = std::move(d.content);
    j["updatedAt"] = d.updated_at;
    if (d.stamp) j["stamp"] = std::move(*d.stamp);
    j["digest"] = std::move(d.digest);
    draft_list.push_back(std::move(j));
  }
  ordered_json image_map = ordered_json::object();
  auto& image_entries = image_map.get_ref<ordered_json::object_t&>();
  image_entries.reserve(images.size());
  // Already in order and unique: append without the map's search for an existing key.
  for (auto& [path, uri] : images) image_entries.push_back({path, ordered_json(std::move(uri))});

  ordered_json out = ordered_json::object();
  out["drafts"] = std::move(draft_list);
  out["images"] = std::move(image_map);
  out["prefs"] = vault_prefs_on_load(app, dir);
  out["tree"] = tree_to_json(std::move(tree));
  return out;
}

std::expected<std::vector<TreeEntry>, std::string> vault_tree(const std::string& dir,
                                                              const std::optional<std::string>& path) {
  auto root = workspace_path(dir);
  if (!root) return std::unexpected(root.error());
  // Unlike vault_load, this treats a missing root as an error instead of creating it.
  if (!is_folder(*root)) return std::unexpected(msg::kVaultMissing);
  if (!path || path->empty()) return walk_tree(*root, "", 0);
  auto full = resolve_in_vault(dir, *path);
  if (!full) return std::unexpected(full.error());
  return entry_at(*root, *path, *full);
}

}  // namespace velk::vault
