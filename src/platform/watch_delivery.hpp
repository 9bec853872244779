#pragma once
// How a folder watch's thread hands notifications to its callback, shared by both systems' watches.
// Delivering and ending take turns on one lock, so that once the watch has been let go (see
// FolderWatch's destructor) no callback is running and none starts: what the callback captured
// may then go away with its owner.
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/folder_watch.hpp"

namespace velk::platform {

class WatchDelivery {
 public:
  explicit WatchDelivery(FolderCallback callback) : callback_(std::move(callback)) {}

  bool stopped() const { return stopped_.load(); }
  // Marks the watch stopped; says whether it already was. Never waits.
  bool stop() { return stopped_.exchange(true); }

  // Calls the callback unless the watch is stopped; false when it is.
  bool deliver(const FolderNotification& n) {
    std::lock_guard<std::mutex> g(lock_);
    if (stopped_.load()) return false;
    delivering_.store(std::this_thread::get_id());
    callback_(n);
    delivering_.store(std::thread::id());
    return true;
  }

  // Waits for a callback that is running to return. Called from inside the callback (which let
  // go of its own watch), it returns at once: the call in progress is the caller's own.
  void wait_for_running() {
    if (delivering_.load() == std::this_thread::get_id()) return;
    std::lock_guard<std::mutex> g(lock_);
  }

 private:
  FolderCallback callback_;
  std::atomic<bool> stopped_{false};
  std::mutex lock_;
  std::atomic<std::thread::id> delivering_{};
};

}  // namespace velk::platform
