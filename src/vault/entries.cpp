#include "vault/entries.hpp"

#include <fmt/format.h>

#include "platform/os_error.hpp"
#include "platform/real_path.hpp"
#include "platform/reveal.hpp"
#include "vault/disk.hpp"
#include "vault/messages.hpp"
#include "vault/paths.hpp"
#include "lib/unicode_text.hpp"

namespace velk::vault {

namespace fs = std::filesystem;

namespace {

std::string folder_candidate(const std::string& clean, int n) {
  return n == 1 ? clean : fmt::format("{} {}", clean, n);
}

// The text before the last "/", or nothing when there is none or it is the first character.
std::optional<std::string_view> rel_parent(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  return path.substr(0, slash);
}

// Whether the folder lists an entry under exactly this name (not merely one equal to it in case).
bool lists_exact_name(const fs::path& folder, const fs::path& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == name) return true;
  return false;
}

// Whether `dst` names the very entry `src`: the same canonical path, or on a file system that
// ignores case, the same file under a name that differs only in case. A second hard link whose
// name differs only in case is an entry of its own, listed under that name.
bool same_entry(const fs::path& src, const fs::path& dst) {
  auto a = platform::real_path(src), b = platform::real_path(dst);
  if (a && b && *a == *b) return true;
  std::error_code ec;
  return fs::equivalent(src, dst, ec) && src.parent_path() == dst.parent_path() &&
         to_lower(path_text(src.filename())) == to_lower(path_text(dst.filename())) &&
         !lists_exact_name(dst.parent_path(), dst.filename());
}

}  // namespace

std::expected<std::string, std::string> dir_create(const std::string& dir, const std::string& parent,
                                                   const std::string& name) {
  const std::string clean = sanitize_name(name);
  for (int n = 1;; ++n) {
    std::string rel = join_rel(parent, folder_candidate(clean, n));
    auto path = resolve_in_vault(dir, rel);
    if (!path) return std::unexpected(path.error());
    if (entry_exists(*path)) continue;
    std::error_code ec;
    fs::create_directories(*path, ec);
    if (ec) return std::unexpected(fmt::format(msg::kCannotCreateFolder, platform::os_error_text(ec)));
    return rel;
  }
}

std::expected<std::string, std::string> entry_rename(const std::string& dir, const std::string& path,
                                                     const std::string& name) {
  auto src = resolve_in_vault(dir, path);
  if (!src) return std::unexpected(src.error());
  auto meta = entry_meta(*src);
  if (!meta) return std::unexpected(fmt::format(msg::kNotFound, path));

  std::string new_name = sanitize_name(name);
  if (!meta->is_dir) {
    // A file keeps its kind: the old extension is added back unless the new name has it.
    std::string old_ext = lower_ext(path_text(src->filename())), new_ext = lower_ext(new_name);
    if (!old_ext.empty() && new_ext != old_ext) new_name = fmt::format("{}.{}", new_name, old_ext);
  }
  auto parent = rel_parent(path);
  std::string new_rel = parent ? fmt::format("{}/{}", *parent, new_name) : new_name;

  auto dst = resolve_in_vault(dir, new_rel);
  if (!dst) return std::unexpected(dst.error());
  if (*dst == *src) return path;

  bool case_only = false;
  if (entry_exists(*dst)) {
    if (!same_entry(*src, *dst)) return std::unexpected(fmt::format(msg::kNameTakenHere, new_name));
    case_only = true;
  }
  std::error_code ec;
  if (auto r = case_only ? rename_same_entry(*src, *dst) : rename_no_replace(*src, *dst); !r) ec = r.error();
  if (ec) return std::unexpected(fmt::format(msg::kRenameFailed, platform::os_error_text(ec)));
  return new_rel;
}

std::expected<std::string, std::string> entry_move(const std::string& dir, const std::string& path,
                                                   const std::string& to_parent) {
  auto src = resolve_in_vault(dir, path);
  if (!src) return std::unexpected(src.error());
  if (!entry_exists(*src)) return std::unexpected(fmt::format(msg::kNotFound, path));
  auto target = resolve_in_vault(dir, to_parent);
  if (!target) return std::unexpected(target.error());
  if (!is_folder(*target)) return std::unexpected(msg::kTargetNotFolder);
  if (to_parent == path || std::string_view(to_parent).starts_with(path + "/"))
    return std::unexpected(msg::kMoveIntoItself);

  auto slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string current_parent = slash == std::string::npos ? std::string() : path.substr(0, slash);
  if (current_parent == to_parent) return path;

  std::string new_rel = join_rel(to_parent, name);
  auto dst = resolve_in_vault(dir, new_rel);
  if (!dst) return std::unexpected(dst.error());
  if (entry_exists(*dst)) return std::unexpected(fmt::format(msg::kNameTakenThere, name));
  if (auto r = rename_no_replace(*src, *dst); !r)
    return std::unexpected(fmt::format(msg::kMoveFailed, platform::os_error_text(r.error())));
  return new_rel;
}

std::expected<void, std::string> entry_delete(const std::string& dir, const std::string& path) {
  if (path.find_first_not_of('/') == std::string::npos) return std::unexpected(msg::kCannotDeleteVault);
  auto target = resolve_in_vault(dir, path);
  if (!target) return std::unexpected(target.error());

  std::error_code ec;
  if (is_folder(*target)) {
    // remove_all takes links as links, the folder's own name included: their targets stay.
    fs::remove_all(*target, ec);
  } else if (auto r = remove_file(*target); !r) {
    ec = r.error();
  }
  if (ec) return std::unexpected(fmt::format(msg::kCannotDelete, path, platform::os_error_text(ec)));
  return {};
}

std::expected<void, std::string> entry_reveal(const std::string& dir, const std::string& path) {
  auto target = resolve_in_vault(dir, path);
  if (!target) return std::unexpected(target.error());
  if (!entry_exists(*target)) return std::unexpected(fmt::format(msg::kNotFound, path));
  std::error_code ec;
  fs::path absolute = fs::absolute(*target, ec);
  if (auto r = platform::reveal_in_file_manager(ec ? *target : absolute); !r)
    return std::unexpected(fmt::format(msg::kRevealFailed, r.error()));
  return {};
}

}  // namespace velk::vault
