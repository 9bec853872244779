/*
 * Watches a workspace folder and its subfolders and reports the changes to the page. vault_watch
 * checks the folder and builds a WatchContext holding the folder as sent and its canonical form.
 * It then creates the watcher, adds the folder, and only after that swaps the new watcher into the
 * shared WatchState under its mutex. Each notification goes to vault_event_handler, which turns
 * every path into a "/"-separated path relative to the workspace with event_rel_path and drops the
 * ignored ones.
 */
#include "vault/watch.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <system_error>

#include "vault/disk.hpp"
#include "vault/messages.hpp"
#include "lib/unicode_text.hpp"
#include "vault/paths.hpp"

namespace velk::vault {

namespace fs = std::filesystem;

namespace {

// Components are compared whole, not character by character, so "/a/bc" does not count as under
// "/a/b"; a path equal to base gives an empty rest.
std::optional<fs::path> strip_prefix(const fs::path& path, const fs::path& base) {
  auto pi = path.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi) {
    if (bi->empty()) continue;  // a trailing separator on the folder as given
    if (pi == path.end() || *pi != *bi) return std::nullopt;
    ++pi;
  }
  fs::path rest;
  for (; pi != path.end(); ++pi) rest /= *pi;
  return rest;
}

}  // namespace

std::optional<std::string> event_rel_path(const fs::path& path, const fs::path& root, const fs::path& canonical_root) {
  auto rest = strip_prefix(path, root);
  // A path spelled with the resolved folder still maps, because the canonical form is tried
  // second.
  if (!rest) rest = strip_prefix(path, canonical_root);
  if (!rest) return std::nullopt;
  std::string out;
  for (const fs::path& part : *rest) {
    if (part.empty()) continue;
    if (!out.empty()) out += '/';
    out += path_text(part);
  }
  // Backslashes inside the joined text also become "/".
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

void vault_event_handler(const WatchContext& ctx, const platform::FolderNotification& notification) {
  // A notification that tests false sends nothing.
  if (!notification) return;
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const fs::path& p : notification->paths) {
    auto rel = event_rel_path(p, ctx.root, ctx.canonical_root);
    if (rel && not_ignored(*rel)) paths.push_back(std::move(*rel));
  }
  // The kept paths of one notification go out together as one event, and none at all sends
  // nothing.
  if (!paths.empty()) ctx.app->emit_event(kChangeEvent, paths);
}

std::expected<void, std::string> vault_watch(const App& app, WatchState& state, const std::string& dir) {
  auto checked = workspace_path(dir);
  if (!checked) return std::unexpected(checked.error());
  const fs::path root = std::move(*checked);
  if (!is_folder(root)) return std::unexpected(msg::kVaultMissing);
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  // When canonicalising fails, both prefix attempts use the same root.
  if (ec) canonical = root;

  WatchContext ctx{&app, root, canonical};
  auto watcher =
      platform::FolderWatch::create([ctx](const platform::FolderNotification& n) { vault_event_handler(ctx, n); });
  if (!watcher) return std::unexpected(fmt::format(msg::kCannotCreateWatcher, watcher.error()));

  // Ignored folders are left unwatched: what happens inside them is dropped anyway, and a large
  // node_modules would use up the system's watches.
  auto skip = [](const fs::path& folder) { return is_ignored_name(path_text(folder.filename())); };
  if (auto added = (*watcher)->add(root, true, skip); !added) {
    // Running out of system watches gets its own message, apart from other failures to add the
    // folder.
    if (added.error().limit_reached) return std::unexpected(msg::kWatchLimit);
    return std::unexpected(fmt::format(msg::kCannotWatch, added.error().text));
  }

  std::shared_ptr<platform::FolderWatch> previous;
  try {
    std::lock_guard<std::mutex> guard(state.lock);
    // Every failure before this point leaves the watcher held in state untouched.
    previous = std::exchange(state.watcher, std::move(*watcher));
    if (previous) previous->stop();  // returns at once: nothing waits for its thread
  } catch (const std::system_error&) {
    return std::unexpected(msg::kPoisonedLock);
  }
  return {};  // `previous` is released here, after the lock
}

}  // namespace velk::vault
