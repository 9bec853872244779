// The folder watcher's promises that both twins keep: a change made the moment add() returns is
// reported, a watched folder that is deleted is reported as removed, stop() does not wait for the
// watch's thread, and once the watch is let go its callback is no longer running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/folder_watch.hpp"
#include "os_test_support.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Seen {
  std::mutex lock;
  std::condition_variable cv;
  std::vector<velk::platform::FolderNotification> notes;

  std::atomic<bool> holding{false};
  std::promise<void> entered;
  std::promise<void> go;
  std::shared_future<void> gone_on = go.get_future().share();
  std::atomic<bool> released{false};

  velk::platform::FolderCallback callback() {
    return [this](const velk::platform::FolderNotification& n) {
      {
        std::lock_guard g(lock);
        notes.push_back(n);
        cv.notify_all();
      }
      if (holding.exchange(false)) {
        entered.set_value();
        gone_on.wait();
      }
    };
  }
  // Keeps the watch's thread inside the next notification until release(): what the disk does
  // meanwhile waits, unread, in the system's queue. Ready once the thread is held.
  std::future<void> hold() {
    holding = true;
    return entered.get_future();
  }
  void release() {
    if (!released.exchange(true)) go.set_value();
  }
  // Whether a notification already names `p` with that kind.
  bool saw(velk::platform::ChangeKind kind, const fs::path& p) { return wait_for(kind, p, 0ms); }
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
  size_t count() {
    std::lock_guard g(lock);
    return notes.size();
  }
  // Whether a notification from the `from`th on names `p`.
  bool names_since(size_t from, const fs::path& p) {
    std::lock_guard g(lock);
    for (size_t i = from; i < notes.size(); ++i)
      if (notes[i])
        for (auto& q : notes[i]->paths)
          if (q == p) return true;
    return false;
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

// Lets the watch's thread go however the test ends; declared after the watch, so it runs first.
struct ReleaseOnExit {
  Seen& seen;
  ~ReleaseOnExit() { seen.release(); }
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

// Windows names changes below a moved folder by its new path, and stops reporting one moved out of
// the watched folder; wine's server, which follows a subtree with inotify, keeps the old names.
constexpr const char* kWineKeepsOldNames =
    "its server goes on naming what is below a folder moved inside a subtree watch by the folder's old path";

// A folder moved into a folder made a moment before, both done before the watch has read either
// change: the new folder is reported with all it holds, and what is written below it afterwards
// is reported under its new name.
TEST(PlatformFolderWatch, AFolderMovedIntoANewFolderBeforeItsCreationIsReadStaysWatched) {
  using velk::platform::ChangeKind;
  velk::test::TempDir tmp;
  velk::test::write_text(tmp / "a/x.md", "x");
  velk::test::write_text(tmp / "a/deep/y.md", "y");
  velk::test::write_text(tmp / "b.md", "b");
  Seen seen;
  auto watch = velk::platform::FolderWatch::create(seen.callback());
  ASSERT_TRUE(watch) << watch.error();
  ReleaseOnExit let_go{seen};
  ASSERT_TRUE((*watch)->add(tmp.path(), true));
  auto held = seen.hold();
  velk::test::write_text(tmp / "b.md", "b2");
  ASSERT_EQ(held.wait_for(5s), std::future_status::ready) << seen.describe();
  fs::create_directory(tmp / "n");
  fs::rename(tmp / "a", tmp / "n/a");
  seen.release();

  const fs::path moved = tmp / "n/a";
  EXPECT_TRUE(seen.any_change_to(moved / "deep/y.md")) << "the new folder without what it holds\n" << seen.describe();
  VELK_SKIP_UNDER_WINE(kWineKeepsOldNames);
  velk::test::write_text(moved / "new.md", "1");
  velk::test::write_text(moved / "deep/new.md", "2");
  velk::test::write_text(moved / "deep/y.md", "y2");
  EXPECT_TRUE(seen.wait_for(ChangeKind::Create, moved / "new.md")) << seen.describe();
  EXPECT_TRUE(seen.wait_for(ChangeKind::Create, moved / "deep/new.md")) << seen.describe();
  EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, moved / "deep/y.md")) << seen.describe();
  EXPECT_FALSE(seen.any_change_to(tmp / "a/deep/y.md", 0ms)) << seen.describe();
  (*watch)->stop();
}

// More changes than the system keeps while the watch is not reading: the watch asks for the whole
// folder to be listed again, and from then on follows what was made, moved or taken away while
// changes were being dropped.
TEST(PlatformFolderWatch, AfterDroppedChangesTheWatchFollowsTheFoldersAsTheyAreNow) {
  using velk::platform::ChangeKind;
  velk::test::TempDir tmp;
  const fs::path ws = tmp / "ws";
  velk::test::write_text(ws / "a/x.md", "x");
  velk::test::write_text(ws / "c/x.md", "x");
  velk::test::write_text(ws / "b.md", "b");
  fs::create_directory(tmp / "out");
  Seen seen;
  auto watch = velk::platform::FolderWatch::create(seen.callback());
  ASSERT_TRUE(watch) << watch.error();
  ReleaseOnExit let_go{seen};
  ASSERT_TRUE((*watch)->add(ws, true));
  auto held = seen.hold();
  velk::test::write_text(ws / "b.md", "b2");
  ASSERT_EQ(held.wait_for(5s), std::future_status::ready) << seen.describe();
  // Each file is at least two changes (made, written); enough of them to fill the system's queue
  // (Linux keeps fs.inotify.max_queued_events, Windows one read's buffer of 64 KiB).
  int queue = 16384;
  if (std::ifstream limit("/proc/sys/fs/inotify/max_queued_events"); limit) limit >> queue;
  for (int i = 0; i < queue / 2 + 2000; ++i) velk::test::write_text(ws / ("f" + std::to_string(i)), "x");
  fs::create_directories(ws / "late/sub");
  fs::rename(ws / "c", ws / "late/c");
  fs::rename(ws / "a", tmp / "out/a");
  seen.release();

  ASSERT_TRUE(seen.wait_for(ChangeKind::Other, ws, 20s)) << "no call to list the folder again";
  velk::test::write_text(ws / "late/sub/z.md", "z");
  EXPECT_TRUE(seen.wait_for(ChangeKind::Create, ws / "late/sub/z.md")) << "a folder made meanwhile is not watched";
  VELK_SKIP_UNDER_WINE(kWineKeepsOldNames);
  velk::test::write_text(ws / "late/c/x.md", "x2");
  velk::test::write_text(tmp / "out/a/x.md", "x2");
  velk::test::write_text(ws / "last.md", "l");
  EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, ws / "late/c/x.md")) << "a folder moved meanwhile is not followed";
  EXPECT_FALSE(seen.saw(ChangeKind::Modify, ws / "c/x.md"));
  // Changes are reported in order: once last.md's is in, one in the folder moved out would be too.
  ASSERT_TRUE(seen.wait_for(ChangeKind::Create, ws / "last.md"));
  EXPECT_FALSE(seen.any_change_to(ws / "a/x.md", 0ms)) << "a folder moved out is still reported as inside";
  (*watch)->stop();
}

// A link at `at` to the folder `to`: on Windows a directory junction, as `mklink /J` makes it.
std::error_code make_folder_link(const fs::path& at, const fs::path& to) {
  std::error_code ec;
#ifdef _WIN32
  const std::wstring target = fs::absolute(to).native(), substitute = L"\\??\\" + target;
  if (!CreateDirectoryW(at.c_str(), nullptr)) return {static_cast<int>(GetLastError()), std::system_category()};
  HANDLE h = CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {static_cast<int>(GetLastError()), std::system_category()};
  // A mount point's reparse data: the tag, the data's length and a reserved word; the offsets and
  // lengths (in bytes) of the two names; the names, each ended by a NUL.
  const auto bytes = [](const std::wstring& s) { return static_cast<WORD>(s.size() * sizeof(wchar_t)); };
  std::vector<WORD> data = {0, bytes(substitute), static_cast<WORD>(bytes(substitute) + 2), bytes(target)};
  data.insert(data.end(), substitute.begin(), substitute.end());
  data.push_back(0);
  data.insert(data.end(), target.begin(), target.end());
  data.push_back(0);
  std::vector<unsigned char> buf(8 + data.size() * sizeof(WORD));
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD length = static_cast<WORD>(data.size() * sizeof(WORD));
  std::memcpy(buf.data(), &tag, 4);
  std::memcpy(buf.data() + 4, &length, 2);
  std::memcpy(buf.data() + 8, data.data(), length);
  DWORD returned = 0;
  if (!DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &returned,
                       nullptr))
    ec = {static_cast<int>(GetLastError()), std::system_category()};
  CloseHandle(h);
  if (ec) RemoveDirectoryW(at.c_str());
#else
  fs::create_directory_symlink(to.lexically_relative(at.parent_path()), at, ec);
#endif
  return ec;
}

// A link in the watched folder to a folder deeper down: the watch meets the deep folder through
// the link before it walks down to it, yet reports what changes there under the deep folder's
// own path, while the link stands and once it is gone.
TEST(PlatformFolderWatch, AFolderReachedThroughALinkIsReportedWhereItIs) {
  using velk::platform::ChangeKind;
  velk::test::TempDir tmp;
  const fs::path ws = tmp / "ws", target = ws / "deep/er/target";
  velk::test::write_text(target / "a.md", "a");
  if (auto ec = make_folder_link(ws / "shortcut", target))
    GTEST_SKIP() << "no link to a folder can be made here: " << ec.message();
  Seen seen;
  auto watch = velk::platform::FolderWatch::create(seen.callback());
  ASSERT_TRUE(watch) << watch.error();
  ASSERT_TRUE((*watch)->add(ws, true));

  velk::test::write_text(target / "a.md", "a2");
  EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, target / "a.md")) << seen.describe();
  fs::remove(ws / "shortcut");
  velk::test::write_text(target / "a.md", "a3");
  velk::test::write_text(ws / "last.md", "l");
  ASSERT_TRUE(seen.wait_for(ChangeKind::Create, ws / "last.md")) << seen.describe();
  EXPECT_TRUE(seen.saw(ChangeKind::Modify, target / "a.md")) << seen.describe();
  // Reported in order: once last.md is in, a report under the link's name would be too.
  EXPECT_FALSE(seen.any_change_to(ws / "shortcut/a.md", 0ms)) << seen.describe();
  (*watch)->stop();
}

#ifndef _WIN32
// A link to a folder outside the watched one is watched under the link's name, and follows the
// link: made after the watch began, led elsewhere, taken away.
TEST(PlatformFolderWatch, AFolderOutsideReachedThroughALinkFollowsTheLink) {
  using velk::platform::ChangeKind;
  velk::test::TempDir tmp;
  const fs::path ws = tmp / "ws", one = tmp / "one", two = tmp / "two";
  velk::test::write_text(one / "a.md", "a");
  velk::test::write_text(two / "b.md", "b");
  fs::create_directories(ws);
  Seen seen;
  auto watch = velk::platform::FolderWatch::create(seen.callback());
  ASSERT_TRUE(watch) << watch.error();
  ASSERT_TRUE((*watch)->add(ws, true));
  const auto relink = [&](const fs::path& to) {
    // As `ln -sfn` does it: a new link renamed over the old one.
    fs::create_directory_symlink(to, ws / ".link.tmp");
    fs::rename(ws / ".link.tmp", ws / "link");
  };

  fs::create_directory_symlink(one, ws / "link");
  ASSERT_TRUE(seen.wait_for(ChangeKind::Create, ws / "link/a.md")) << "made with what it holds\n" << seen.describe();
  velk::test::write_text(one / "a.md", "a2");
  EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, ws / "link/a.md")) << seen.describe();

  relink(two);
  // The folder the link leads to now is watched from when its rename is handled, not before.
  ASSERT_TRUE(seen.wait_for(ChangeKind::Rename, ws / "link")) << seen.describe();
  size_t from = seen.count();
  velk::test::write_text(one / "a.md", "a3");
  velk::test::write_text(two / "b.md", "b2");
  ASSERT_TRUE(seen.wait_for(ChangeKind::Modify, ws / "link/b.md")) << "led elsewhere\n" << seen.describe();
  // Reported in order: once b.md's change is in, one in the folder the link led to before would be too.
  EXPECT_FALSE(seen.names_since(from, ws / "link/a.md")) << seen.describe();

  fs::remove(ws / "link");
  ASSERT_TRUE(seen.wait_for(ChangeKind::Remove, ws / "link")) << seen.describe();
  from = seen.count();
  velk::test::write_text(two / "b.md", "b3");
  velk::test::write_text(ws / "last.md", "l");
  ASSERT_TRUE(seen.wait_for(ChangeKind::Create, ws / "last.md")) << seen.describe();
  EXPECT_FALSE(seen.names_since(from, ws / "link/b.md")) << "still reported under a link that is gone\n"
                                                         << seen.describe();
  (*watch)->stop();
}

// A folder outside reached through two links: taking away the link it is reported under, leading
// it elsewhere, or moving the folder that holds it out of the watched one leaves the folder, and
// what is below it, reported under the other link.
TEST(PlatformFolderWatch, AFolderOutsideReachedThroughTwoLinksIsReportedWhileOneStands) {
  using velk::platform::ChangeKind;
  enum class Step { TakenAway, LedElsewhere, MovedOut };
  for (Step step : {Step::TakenAway, Step::LedElsewhere, Step::MovedOut}) {
    SCOPED_TRACE(static_cast<int>(step));
    velk::test::TempDir tmp;
    const fs::path ws = tmp / "ws", out = tmp / "out", other = tmp / "other";
    velk::test::write_text(out / "a.md", "a");
    velk::test::write_text(out / "sub/b.md", "b");
    velk::test::write_text(other / "c.md", "c");
    fs::create_directories(ws / "x");
    fs::create_directories(ws / "y");
    fs::create_directory_symlink(out, ws / "x/link");
    fs::create_directory_symlink(out, ws / "y/link");
    Seen seen;
    auto watch = velk::platform::FolderWatch::create(seen.callback());
    ASSERT_TRUE(watch) << watch.error();
    ASSERT_TRUE((*watch)->add(ws, true));

    velk::test::write_text(out / "a.md", "a2");
    velk::test::write_text(ws / "first.md", "f");
    ASSERT_TRUE(seen.wait_for(ChangeKind::Create, ws / "first.md")) << seen.describe();
    // Reported in order: a.md's change is in by now, under whichever link the walk met first.
    const bool under_x = seen.saw(ChangeKind::Modify, ws / "x/link/a.md");
    ASSERT_TRUE(under_x || seen.saw(ChangeKind::Modify, ws / "y/link/a.md")) << seen.describe();
    const fs::path went = ws / (under_x ? "x" : "y") / "link", stays = ws / (under_x ? "y" : "x") / "link";
    if (step == Step::TakenAway) fs::remove(went);
    if (step == Step::LedElsewhere) {
      fs::create_directory_symlink(other, ws / ".link.tmp");
      fs::rename(ws / ".link.tmp", went);
    }
    if (step == Step::MovedOut) fs::rename(went.parent_path(), tmp / "away");

    velk::test::write_text(out / "a.md", "a3");
    velk::test::write_text(out / "sub/b.md", "b2");
    EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, stays / "a.md")) << seen.describe();
    EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, stays / "sub/b.md")) << seen.describe();
    if (step == Step::LedElsewhere) {
      ASSERT_TRUE(seen.wait_for(ChangeKind::Rename, went)) << seen.describe();
      velk::test::write_text(other / "c.md", "c2");
      EXPECT_TRUE(seen.wait_for(ChangeKind::Modify, went / "c.md")) << seen.describe();
    }
    (*watch)->stop();
  }
}
#endif

}  // namespace
