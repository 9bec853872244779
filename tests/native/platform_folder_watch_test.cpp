// The folder watcher's promises that both twins keep: a change made the moment add() returns is
// reported, a watched folder that is deleted is reported as removed, stop() does not wait for the
// watch's thread, and once the watch is let go its callback is no longer running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/folder_watch.hpp"
#include "os_test_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Seen {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<velk::platform::FolderNotification> notes;

  velk::platform::FolderCallback callback() {
    return [this](const velk::platform::FolderNotification& n) {
      std::lock_guard g(lock);
      notes.push_back(n);
      cv.notify_all();
    };
  }
  bool wait_for(velk::platform::ChangeKind kind, const fs::path& p, std::chrono::milliseconds limit = 3s) {
    std::unique_lock g(lock);
    return cv.wait_for(g, limit, [&] {
      for (auto& n : notes)
        if (n && n->kind == kind)
          for (auto& q : n->paths)
            if (q == p) return true;
      return false;
    });
  }
  std::string describe() {
    std::lock_guard g(lock);
    std::string out;
    for (auto& n : notes) {
      if (!n) {
        out += "error: " + n.error() + "\n";
        continue;
      }
      out += std::to_string(static_cast<int>(n->kind));
      for (auto& q : n->paths) out += " " + velk::test::utf8(q);
      out += "\n";
    }
    return out;
  }
  bool any_change_to(const fs::path& p, std::chrono::milliseconds limit = 3s) {
    std::unique_lock g(lock);
    return cv.wait_for(g, limit, [&] {
      for (auto& n : notes)
        if (n)
          for (auto& q : n->paths)
            if (q == p) return true;
      return false;
    });
  }
};

// A callback that holds the watch's thread inside its first notification until released. Shared
// with the callback, so it outlives whatever the watch does.
struct Held {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> first{true};
  std::atomic<bool> returned{false};
  std::atomic<int> calls{0};

  static velk::platform::FolderCallback callback(const std::shared_ptr<Held>& held) {
    return [held](const velk::platform::FolderNotification& n) {
      if (!n) return;
      ++held->calls;
      if (!held->first.exchange(false)) return;
      held->entered.set_value();
      held->released.wait();
      held->returned = true;
    };
  }
};

TEST(PlatformFolderWatch, AChangeRightAfterAddIsReported) {
  for (bool recursive : {false, true}) {
    for (int round = 0; round < 3; ++round) {
      velk::test::TempDir tmp;
      Seen seen;
      auto watch = velk::platform::FolderWatch::create(seen.callback());
      ASSERT_TRUE(watch) << watch.error();
      ASSERT_TRUE((*watch)->add(tmp.path(), recursive));
      velk::test::write_text(tmp / "now.md", "x");
      EXPECT_TRUE(seen.any_change_to(tmp / "now.md")) << "recursive " << recursive << ", round " << round;
      (*watch)->stop();
    }
  }
}

TEST(PlatformFolderWatch, DeletingTheWatchedFolderIsReportedAsItsRemoval) {
  if (velk::test::under_wine())
    GTEST_SKIP() << "wine keeps a folder deleted while a watch holds it open, never marking it as pending deletion "
                    "nor ending the watch's read";
  velk::test::TempDir tmp;
  const fs::path root = tmp / "root";
  velk::test::write_text(root / "a.md", "x");
  Seen seen;
  auto watch = velk::platform::FolderWatch::create(seen.callback());
  ASSERT_TRUE(watch) << watch.error();
  ASSERT_TRUE((*watch)->add(root, false));
  fs::remove_all(root);
  EXPECT_TRUE(seen.wait_for(velk::platform::ChangeKind::Remove, root)) << seen.describe();
  // The watch lets go of it (on Windows a folder deleted while open stays until closed): the
  // name can be used again.
  std::error_code ec;
  EXPECT_TRUE(fs::create_directory(root, ec)) << ec.message();
  (*watch)->stop();
}

// stop() is called from the command thread: it must not wait for the watch's own thread, which may
// be inside a notification (or a rescan) for a while.
TEST(PlatformFolderWatch, StoppingDoesNotWaitForANotificationBeingHandled) {
  velk::test::TempDir tmp;
  auto held = std::make_shared<Held>();
  auto w = velk::platform::FolderWatch::create(Held::callback(held));
  ASSERT_TRUE(w.has_value()) << w.error();
  ASSERT_TRUE((*w)->add(tmp.path(), false).has_value());
  velk::test::write_text(tmp / "a.json", "x");
  ASSERT_EQ(held->entered.get_future().wait_for(5s), std::future_status::ready);

  auto stopping = std::async(std::launch::async, [&] { (*w)->stop(); });
  const auto stopped = stopping.wait_for(10s);
  held->release.set_value();
  EXPECT_EQ(stopped, std::future_status::ready) << "stop() waited for the notification being handled";
  stopping.wait();
  const int calls = held->calls.load();
  velk::test::write_text(tmp / "after.json", "x");
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(held->calls.load(), calls);
}

// What a callback uses may go right after its watch: letting go of the watch waits for a callback
// that is still running.
TEST(PlatformFolderWatch, LettingGoOfTheWatchWaitsForARunningCallback) {
  velk::test::TempDir tmp;
  auto held = std::make_shared<Held>();
  auto watch = velk::platform::FolderWatch::create(Held::callback(held));
  ASSERT_TRUE(watch) << watch.error();
  ASSERT_TRUE((*watch)->add(tmp.path(), false));
  velk::test::write_text(tmp / "a.md", "x");
  ASSERT_EQ(held->entered.get_future().wait_for(5s), std::future_status::ready);

  auto letting_go = std::async(std::launch::async, [w = std::move(*watch)]() mutable { w.reset(); });
  EXPECT_EQ(letting_go.wait_for(300ms), std::future_status::timeout) << "the watch went while its callback ran";
  held->release.set_value();
  letting_go.wait();
  EXPECT_TRUE(held->returned.load());
}

}  // namespace
