#include "vault/drafts.hpp"

#include <cmath>
#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/real_path.hpp"
#include "platform/special_file.hpp"
#include "vault/digest.hpp"
#include "vault/disk.hpp"
#include "vault/messages.hpp"
#include "vault/paths.hpp"
#include "lib/unicode_text.hpp"

namespace velk::vault {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The page's LF text given back the line ends and byte-order mark the file had on disk.
std::string as_on_disk(const std::string& content, const std::string& old) {
  std::string out;
  bool bom = old.size() >= 3 && old.starts_with(kBom);
  if (bom) out += kBom;
  if (old.find("\r\n") == std::string::npos) {
    out += content;
    return out;
  }
  out.reserve(out.size() + content.size() + content.size() / 16);
  for (char c : content) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Where the new text is written: the file itself, or for a link the file it leads to, so the
// link survives the save.
fs::path write_target(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  auto real = platform::real_path(path);
  return real ? *real : path;
}

std::string draft_candidate(const std::string& clean, int n) {
  return n == 1 ? fmt::format("{}.md", clean) : fmt::format("{} {}.md", clean, n);
}

}  // namespace

void to_json(ordered_json& j, const WriteResult& r) {
  j = ordered_json::object();
  if (r.conflict) {
    j["status"] = "conflict";
    j["diskContent"] = r.disk_content;
    j["diskUpdatedAt"] = r.updated_at;
    if (r.stamp) j["diskStamp"] = *r.stamp;
    j["diskDigest"] = r.digest;
  } else {
    j["status"] = "ok";
    j["updatedAt"] = r.updated_at;
    if (r.stamp) j["stamp"] = *r.stamp;
    j["digest"] = r.digest;
  }
}

std::expected<Draft, std::string> draft_read(const std::string& dir, const std::string& id,
                                             const BeforeReply& before_reply) {
  auto path = resolve_in_vault(dir, id);
  if (!path) return std::unexpected(path.error());
  EntryMeta meta;
  auto text = read_normalized_text(*path, &meta);
  if (!text) return std::unexpected(fmt::format(msg::kCannotRead, id, text.error()));
  if (before_reply) before_reply();
  std::string digest = text_digest(*text);
  return Draft{id,
               file_stem(path_text(path->filename())),
               std::move(*text),
               mtime_ms(meta).value_or(0),
               stamp_text(meta),
               std::move(digest)};
}

std::expected<WriteResult, std::string> draft_write(const std::string& dir, const std::string& id,
                                                    const std::string& content, double base_updated_at,
                                                    const std::optional<std::string>& base_stamp,
                                                    const std::optional<std::string>& base_digest,
                                                    const BeforeReply& before_reply) {
  auto path = resolve_in_vault(dir, id);
  if (!path) return std::unexpected(path.error());

  // The file as it stands, its bytes and metadata read through one open file: the time and stamp
  // tested, the text a conflict shows and the line ends kept all belong to the same file.
  std::string old;
  EntryMeta meta;
  auto read = vault::read_file_into(*path, old, &meta);
  bool exists = read.has_value();
  if (!read) {
    old.clear();
    // There but unreadable: tested by its metadata alone.
    if (auto m = platform::entry_meta_stamped(*path)) {
      meta = *m;
      exists = true;
      // Saved over with its old bytes taken as empty only when the user may not read it; a
      // folder or a special file goes on to the write, which refuses it. Any other failure may
      // pass (a holder still flushing, an interrupted read, a failing disk): the file may hold
      // a text this save never saw, so nothing is written.
      if (!platform::is_permission_error(read.error()) && !meta.is_dir &&
          read.error() != platform::not_regular_file_error())
        return std::unexpected(platform::os_error_text(read.error()));
    }
  }
  if (exists) {
    auto disk = mtime_ms(meta);
    if (!disk) return std::unexpected(disk.error());
    const auto stamp = stamp_text(meta);
    const bool moved = std::fabs(*disk - base_updated_at) > kConflictToleranceMs;
    const bool replaced = base_stamp && stamp && *stamp != *base_stamp;
    if (moved || replaced) {
      if (!read) return std::unexpected(platform::os_error_text(read.error()));
      auto text = normalized_text(old);
      if (!text) return std::unexpected(text.error());
      std::string digest = text_digest(*text);
      // The base text still there excuses a new stamp under the same time (a chmod, an extended
      // attribute, a hard link), never a new time: a file touched or copied over with its own
      // time is another version, whatever it holds.
      if (moved || !base_digest || digest != *base_digest)
        return WriteResult{true, *disk, std::move(*text), stamp, std::move(digest)};
    }
  }

  if (!is_valid_utf8(old)) old.clear();
  std::string out = as_on_disk(content, old);

  // A new file beside the draft, renamed over it: a crash leaves the old text or the new one. Its
  // time and stamp are read from that file itself, never from whatever holds the name by then.
  EntryMeta written;
  if (auto r = platform::replace_file(write_target(*path), out, &written); !r)
    return std::unexpected(fmt::format(msg::kCannotWrite, id, platform::os_error_text(r.error())));
  if (before_reply) before_reply();

  auto disk = mtime_ms(written);
  if (!disk) return std::unexpected(disk.error());
  // The text as a read of the file gives it back, which the page's own text is unless it holds
  // CRLF line ends or starts with a byte-order mark.
  auto back = normalized_text(std::move(out));
  return WriteResult{false, *disk, {}, stamp_text(written), back ? text_digest(*back) : std::string()};
}

std::expected<Draft, std::string> draft_create(const std::string& dir, const std::string& parent,
                                               const std::string& name, const std::string& content) {
  const std::string clean = sanitize_name(name);
  for (int n = 1;; ++n) {
    std::string rel = join_rel(parent, draft_candidate(clean, n));
    auto path = resolve_in_vault(dir, rel);
    if (!path) return std::unexpected(path.error());
    if (entry_exists(*path)) continue;

    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(fmt::format(msg::kCannotCreateFolderFor, platform::os_error_text(ec)));

    EntryMeta written;
    auto made = create_new_file(*path, content, &written);
    if (!made && is_exists_error(made.error())) continue;  // taken since the test above
    if (!made) return std::unexpected(fmt::format(msg::kCannotCreate, rel, platform::os_error_text(made.error())));
    return Draft{rel,
                 clean,
                 content,
                 mtime_ms(written).value_or(0),
                 stamp_text(written),
                 text_digest(normalized_text(content).value_or(content))};
  }
}

}  // namespace velk::vault
