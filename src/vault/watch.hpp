#pragma once
// The open workspace's folder watcher: every change on disk reaches the page as vault:change
// with the changed paths relative to the workspace.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "lib/app.hpp"
#include "platform/folder_watch.hpp"

namespace velk::vault {

inline constexpr char kChangeEvent[] = "vault:change";

// Where the watcher's callback reports to, fixed when the watcher is made.
struct WatchContext {
  const App* app = nullptr;
  std::filesystem::path root;            // the workspace folder exactly as the page sent it
  std::filesystem::path canonical_root;  // its canonical form, or root when that fails
};

// The path relative to root (else canonical root), "/"-separated, "" for the folder itself;
// nothing for a path outside both.
std::optional<std::string> event_rel_path(const std::filesystem::path& path, const std::filesystem::path& root,
                                          const std::filesystem::path& canonical_root);

// The watcher's callback: one notification becomes at most one vault:change.
void vault_event_handler(const WatchContext& ctx, const platform::FolderNotification& notification);

// Command: starts watching dir and replaces the watcher held in `state`.
std::expected<void, std::string> vault_watch(const App& app, WatchState& state, const std::string& dir);

}  // namespace velk::vault
