#pragma once
// Watches folders for changes and reports them, one callback per notification, on the watcher's
// own thread. A watch covers one folder, or a folder and everything below it, folders created
// later included.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velk::platform {

enum class ChangeKind {
  Create,
  Modify,  // content or metadata
  Remove,
  Rename,  // paths hold the old name, then the new one
  Other,   // e.g. the system dropped events: the watched folder itself is reported
};

struct FolderChange {
  ChangeKind kind = ChangeKind::Other;
  // Absolute: the watched folder as given to add(), joined with what changed. Never empty.
  // A folder that appears is reported together with what it already holds.
  std::vector<std::filesystem::path> paths;
};

// A change, or a fault the watcher met after it started (the text describes it).
using FolderNotification = std::expected<FolderChange, std::string>;
using FolderCallback = std::function<void(const FolderNotification&)>;

// For recursive watches: true leaves that subfolder, and everything below it, unwatched.
using SkipFolder = std::function<bool(const std::filesystem::path& folder)>;

struct WatchError {
  bool limit_reached = false;  // the system's limit of watches is used up (inotify's ENOSPC)
  std::string text;            // the system's description
};

class FolderWatch {
 public:
  // Starts the watcher with nothing watched yet. The error is the system's text.
  static std::expected<std::shared_ptr<FolderWatch>, std::string> create(FolderCallback callback);

  // Watches `folder` alone, or with `recursive` everything below it as well.
  std::expected<void, WatchError> add(const std::filesystem::path& folder, bool recursive, SkipFolder skip = {});

  // Tells the thread to end and returns at once, without waiting for it. No notification is
  // delivered after this returns, except one whose callback is already running.
  void stop();

  // Stops, and waits for a callback that is already running (unless called from inside it): once
  // the last owner has let go, no callback runs or starts, so what it captured may go too.
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  struct Impl;

 private:
  explicit FolderWatch(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace velk::platform
