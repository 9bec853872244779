/*
 * Drives the vault_watch operation against real folders and checks the vault:change events that
 * reach the app's emit sink. An EventLog collects these events and lets tests block until a given
 * relative path shows up. The VaultWatch fixture gives each test an isolated user, a temporary
 * workspace and an App whose emit feeds the log, and watch() starts a watcher through call.
 * Further tests call event_rel_path, vault_event_handler and FolderWatch directly, and a forked
 * child in its own user namespace checks the text given when inotify runs out of watches.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>
#ifndef _WIN32
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/folder_watch.hpp"
#include "vault/paths.hpp"
#include "vault/watch.hpp"
#include "os_test_support.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using velk::test::call;
using velk::test::write_text;

namespace {

// What reached the page, shared with the application's event sink.
class EventLog {
 public:
  // Parses the payload as JSON, so a payload that is not JSON throws here on the emitting thread.
  // notify_all wakes every waiter so that each one re-checks its own path.
  void add(std::string_view name, const std::string& payload) {
    std::lock_guard<std::mutex> g(m_);
    events_.emplace_back(std::string(name), json::parse(payload));
    cv_.notify_all();
  }
  // Waits until some vault:change names `rel`.
  bool wait_for(const std::string& rel, std::chrono::milliseconds limit = 3s) {
    std::unique_lock<std::mutex> g(m_);
    // The predicate is checked before the first wait and after each wake, so an event logged
    // before this call still counts. The result is false only when the limit passes with no match.
    return cv_.wait_for(g, limit, [&] { return named(rel); });
  }
  // Copies only the vault:change payloads, in arrival order. Events under any other name stay in
  // events_ but are never returned.
  std::vector<json> payloads() {
    std::lock_guard<std::mutex> g(m_);
    std::vector<json> out;
    for (auto& [name, p] : events_)
      if (name == "vault:change") out.push_back(p);
    return out;
  }
  // Drops every event, so later waits and counts see only what arrives afterwards. Tests use this
  // to rule out stray notifications from earlier steps.
  void clear() {
    std::lock_guard<std::mutex> g(m_);
    events_.clear();
  }

 private:
  // The caller must hold m_. Each payload is treated as a JSON array of relative paths, and a
  // match on any element of any vault:change payload counts.
  bool named(const std::string& rel) const {
    for (auto& [name, p] : events_)
      if (name == "vault:change")
        for (auto& path : p)
          if (path == rel) return true;
    return false;
  }
  std::mutex m_;
  std::condition_variable cv_;
  // Every emitted event, stored as its name and parsed payload, in arrival order.
  std::vector<std::pair<std::string, json>> events_;
};

// Each test gets its own user environment, a temporary directory holding a workspace folder ws,
// and an App whose emit forwards into a shared EventLog.
class VaultWatch : public ::testing::Test {
 protected:
  velk::test::IsolatedUser user;
  velk::test::TempDir tmp;
  fs::path ws = tmp / "ws";
  // Held by shared_ptr and captured by value in emit, so the log stays alive for any callback
  // still running after the fixture is gone.
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  // Never freed: a watcher that was told to stop may still be finishing a callback that uses it.
  velk::App* app = new velk::App;

  void SetUp() override {
    velk::test::init_app(*app);
    // Assigning emit after init_app replaces whatever sink init_app installed.
    app->emit = [log = log](std::string_view name, std::string payload) { log->add(name, payload); };
    fs::create_directories(ws);
  }
  void TearDown() override {
    // Resets the watcher while holding app->watch.lock, so the reset does not race other code that
    // takes that lock.
    std::lock_guard<std::mutex> g(app->watch.lock);
    app->watch.watcher.reset();
  }
  // Success answers null. ASSERT_TRUE inside a helper only returns from the helper, so the calling
  // test carries on after a failure.
  void watch(const fs::path& dir) {
    auto r = call(*app, "vault_watch", {{"dir", dir.string()}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.value.is_null());
  }
};

TEST_F(VaultWatch, OwnSavesAndOutsideWritesAreReported) {
  watch(ws);
  // Saves a new file through the app's own draft_write with baseUpdatedAt 0. Such a save must be
  // reported just like the outside write that follows, and no payload may be empty.
  auto saved =
      call(*app, "draft_write", {{"dir", ws.string()}, {"id", "a.md"}, {"content", "x"}, {"baseUpdatedAt", 0}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_TRUE(log->wait_for("a.md"));
  write_text(ws / "b.md", "from elsewhere");
  EXPECT_TRUE(log->wait_for("b.md"));
  for (const json& p : log->payloads()) EXPECT_FALSE(p.empty());
}

TEST_F(VaultWatch, ChangesInsideIgnoredFoldersSendNothing) {
  // Ignored folders are made both before the watch starts and after it, as with later/.git.
  fs::create_directories(ws / ".git" / "objects");
  fs::create_directories(ws / "sub" / "node_modules" / "pkg");
  watch(ws);
  write_text(ws / ".git" / "config", "x");
  write_text(ws / ".git" / "objects" / "ab", "x");
  write_text(ws / "sub" / "node_modules" / "pkg" / "index.js", "x");
  fs::create_directories(ws / "later" / ".git");
  write_text(ws / "later" / ".git" / "HEAD", "x");
  write_text(ws / "Thumbs.db", "x");
  // marker.md is written last, so once it is seen the earlier writes have had their chance to
  // report. Every path reported must then pass not_ignored.
  write_text(ws / "marker.md", "x");
  ASSERT_TRUE(log->wait_for("marker.md"));
  for (const json& p : log->payloads())
    for (const std::string rel : p) EXPECT_TRUE(velk::vault::not_ignored(rel)) << rel;
}

TEST_F(VaultWatch, FoldersMadeLaterAreWatchedWithWhatTheyHold) {
  watch(ws);
  // Made at once, before the watcher can have looked inside.
  fs::create_directories(ws / "x" / "y" / "z");
  write_text(ws / "x" / "y" / "z" / "c.md", "c");
  write_text(ws / "notes" / "a.md", "a");
  EXPECT_TRUE(log->wait_for("x/y/z/c.md"));
  EXPECT_TRUE(log->wait_for("notes/a.md"));
  // The pause lets the watcher settle on the new tree, so later.md tests the ongoing watch on z
  // rather than the first scan of it.
  std::this_thread::sleep_for(50ms);
  write_text(ws / "x" / "y" / "z" / "later.md", "l");
  EXPECT_TRUE(log->wait_for("x/y/z/later.md"));
}

TEST_F(VaultWatch, RenamesReportBothNamesAndMovedFoldersKeepReporting) {
  write_text(ws / "a.md", "a");
  fs::create_directories(ws / "d" / "inner");
  watch(ws);
  fs::rename(ws / "a.md", ws / "b.md");
  ASSERT_TRUE(log->wait_for("b.md"));
  bool paired = false;
  // A rename must arrive as one payload holding the old name and then the new one, exactly
  // ["a.md", "b.md"].
  for (const json& p : log->payloads()) paired = paired || p == json({"a.md", "b.md"});
  EXPECT_TRUE(paired) << json(log->payloads()).dump();

  if (velk::test::under_wine())
    GTEST_SKIP() << "wine's subtree watch loses a folder renamed inside it: nothing below the new name is reported";
  // After the folder d is renamed, its subtree must keep reporting under the new name e.
  fs::rename(ws / "d", ws / "e");
  ASSERT_TRUE(log->wait_for("e"));
  write_text(ws / "e" / "inner" / "f.md", "f");
  EXPECT_TRUE(log->wait_for("e/inner/f.md"));

  // Moved out of the workspace: gone from its reports.
  fs::rename(ws / "e", tmp / "away");
  // Moving the folder out is reported under its old name e. Clearing the log after that leaves
  // only the events from the writes below.
  ASSERT_TRUE(log->wait_for("e"));
  log->clear();
  write_text(tmp / "away" / "inner" / "g.md", "g");
  write_text(ws / "marker.md", "m");
  ASSERT_TRUE(log->wait_for("marker.md"));
  // g.md now lies outside the workspace, so nothing may name it. Seeing marker.md first shows the
  // watcher is still reporting.
  EXPECT_FALSE(log->wait_for("e/inner/g.md", 100ms));
}

TEST_F(VaultWatch, ASecondWatchLeavesOneWatcher) {
  write_text(ws / "gone.md", "x");
  watch(ws);
  std::shared_ptr<velk::platform::FolderWatch> first = app->watch.watcher;
  watch(ws);
  // A second vault_watch installs a new watcher object in place of the first.
  EXPECT_NE(app->watch.watcher, first);
  first.reset();
  // Releasing this copy and pausing lets the first watcher finish going away before the log is
  // cleared.
  std::this_thread::sleep_for(50ms);
  log->clear();
  fs::remove(ws / "gone.md");  // one notification: the removal
  ASSERT_TRUE(log->wait_for("gone.md"));
  // The 300ms wait gives any duplicate notification time to arrive, so a count of one shows the
  // replaced watcher is silent.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(log->payloads().size(), 1u) << json(log->payloads()).dump();
}

TEST_F(VaultWatch, AFailedWatchKeepsThePreviousOne) {
  watch(ws);
  auto held = app->watch.watcher;
  // A missing folder and a path that is a regular file both fail with the same error text, and
  // neither failure replaces the watcher already held.
  auto r = call(*app, "vault_watch", {{"dir", (tmp / "missing").string()}});
  EXPECT_EQ(r.error, "工作区目录不存在");
  write_text(tmp / "file", "x");
  EXPECT_EQ(call(*app, "vault_watch", {{"dir", (tmp / "file").string()}}).error, "工作区目录不存在");
  EXPECT_EQ(app->watch.watcher, held);
  write_text(ws / "still.md", "x");
  EXPECT_TRUE(log->wait_for("still.md"));
}

TEST_F(VaultWatch, AWorkspaceReachedThroughALinkReportsRelativePaths) {
  VELK_NEEDS_SYMLINKS();
  // The workspace is watched through a symlink while writes go to the real path. Reported paths
  // must still be relative to the workspace.
  fs::create_symlink(ws, tmp / "alias");
  watch(tmp / "alias");
  write_text(ws / "n.md", "x");
  EXPECT_TRUE(log->wait_for("n.md"));
}

#ifndef _WIN32
// A folder the tree lists through a link while its own place is, or lies in, an ignored folder:
// what changes in it is reported under the link's name, which the tree lists. (The Windows subtree
// watch does not follow links into their targets.)
TEST_F(VaultWatch, AFolderWhosePlaceIsIgnoredIsReportedUnderTheLinkToIt) {
  struct Case {
    const char* link;
    const char* target;
    const char* file;
  };
  const Case cases[] = {
      {"docs", "node_modules/pkg/docs", "a.md"},
      {"mods", "node_modules", "pkg/b.md"},
      {"sub/history", "sub/.git/notes", "deep/c.md"},
  };
  for (const Case& c : cases) {
    // Writing the file first creates the target folders, so each link has something to point at.
    write_text(ws / c.target / c.file, "1");
    fs::create_directories((ws / c.link).parent_path());
    // The link's target is stored relative to the link's own folder. For example, sub/history
    // points at .git/notes, so it resolves inside ws.
    fs::create_directory_symlink(fs::path(c.target).lexically_relative(fs::path(c.link).parent_path()), ws / c.link);
  }
  watch(ws);
  for (const Case& c : cases) {
    // Each write goes to the file's real place inside node_modules or .git, yet it must be
    // reported as link/file.
    write_text(ws / c.target / c.file, "2");
    EXPECT_TRUE(log->wait_for(std::string(c.link) + "/" + c.file)) << c.link << "\n" << json(log->payloads()).dump();
  }
}
#endif

TEST(VaultWatchPaths, EventPathsAreMadeRelativeToEitherRoot) {
  using velk::vault::event_rel_path;
  const fs::path root = "/given/ws", canonical = "/real/ws";
  struct Case {
    const char* path;
    std::optional<std::string> rel;
  };
  // Paths under either root become relative, the root itself becomes "", and backslashes become
  // forward slashes. Anything outside both roots gives nullopt, including /given/ws2, which only
  // shares a prefix with the root.
  const Case cases[] = {
      {"/given/ws/x/y.md", "x/y.md"}, {"/real/ws/x", "x"},        {"/given/ws", ""},
      {"/given/ws2/x", std::nullopt}, {"/other/x", std::nullopt}, {"/given/ws/a\\b", "a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(event_rel_path(c.path, root, canonical), c.rel) << c.path;
    // A name with no UTF-8 form: bytes that are not UTF-8, or on Windows an unpaired surrogate.
#ifdef _WIN32
  const fs::path bad = root / std::wstring(L"bad\xD800name");
#else
  const fs::path bad = root / "bad\xFFname";
#endif
  // The name is kept, with U+FFFD standing in for the unit that has no UTF-8 form, rather than
  // being dropped.
  EXPECT_EQ(event_rel_path(bad, root, canonical), "bad\uFFFDname");
  // A trailing separator on the root does not change the result.
  EXPECT_EQ(event_rel_path("/given/ws/a", "/given/ws/", canonical), "a");

  // Faults and notifications whose paths are all dropped send nothing.
  auto log = std::make_shared<EventLog>();
  velk::App app;
  app.emit = [log](std::string_view name, std::string payload) { log->add(name, payload); };
  // No watcher is behind this context, so the handler is called directly with notifications built
  // here.
  velk::vault::WatchContext ctx{&app, root, canonical};
  // Neither a fault notification nor a change whose every path is ignored or outside the roots may
  // emit anything.
  velk::vault::vault_event_handler(ctx, velk::platform::FolderNotification(std::unexpect, "lost"));
  velk::vault::vault_event_handler(ctx, velk::platform::FolderChange{velk::platform::ChangeKind::Modify,
                                                                     {"/given/ws/.git/index", "/elsewhere/a.md"}});
  EXPECT_TRUE(log->payloads().empty());
  velk::vault::vault_event_handler(ctx,
                                   velk::platform::FolderChange{velk::platform::ChangeKind::Create,
                                                                {"/given/ws/n", "/real/ws/n/a.md", "/given/ws/n"}});
  // Paths keep their order and their duplicates, and paths given under each of the two roots can
  // share one payload.
  EXPECT_EQ(log->payloads(), std::vector<json>{json({"n", "n/a.md", "n"})});
}

// The theme folder's kind of watch: one folder, its own entries only.
TEST(VaultFolderWatch, ANonRecursiveWatchReportsOnlyTheFolderItself) {
  velk::test::TempDir tmp;
  fs::create_directories(tmp / "sub");
  auto seen = std::make_shared<EventLog>();
  // Uses FolderWatch directly with recursion off. The callback skips faults and logs each change's
  // absolute paths as a vault:change array.
  auto w = velk::platform::FolderWatch::create([seen](const velk::platform::FolderNotification& n) {
    if (!n) return;
    json paths = json::array();
    for (auto& p : n->paths) paths.push_back(p.string());
    seen->add("vault:change", paths.dump());
  });
  ASSERT_TRUE(w.has_value()) << w.error();
  ASSERT_TRUE((*w)->add(tmp.path(), false).has_value());
  write_text(tmp / "sub" / "inside.json", "x");
  write_text(tmp / "theme.json", "x");
  ASSERT_TRUE(seen->wait_for((tmp / "theme.json").string()));
  fs::create_directories(tmp / "newsub");
  // A new subfolder is reported as an entry of the watched folder, but nothing written inside it
  // is.
  ASSERT_TRUE(seen->wait_for((tmp / "newsub").string()));
  write_text(tmp / "newsub" / "deeper.json", "x");
  write_text(tmp / "marker.json", "x");
  ASSERT_TRUE(seen->wait_for((tmp / "marker.json").string()));
  // Short waits are enough here because marker.json, written after these files, has already been
  // seen.
  EXPECT_FALSE(seen->wait_for((tmp / "sub" / "inside.json").string(), 50ms));
  EXPECT_FALSE(seen->wait_for((tmp / "newsub" / "deeper.json").string(), 50ms));

  // Nothing is reported after stopping.
  (*w)->stop();
  // Clearing after stop means any event found afterwards came from the write below.
  seen->clear();
  write_text(tmp / "after.json", "x");
  EXPECT_FALSE(seen->wait_for((tmp / "after.json").string(), 200ms));
}

#ifndef _WIN32
// inotify's limits belong to the user namespace, so a child in a namespace of its own can run
// out of watches without touching the machine's setting.
TEST(VaultWatchLimit, AnExhaustedWatchLimitGivesTheFullText) {
  velk::test::TempDir tmp;
  for (int i = 0; i < 6; ++i) fs::create_directories(tmp / ("d" + std::to_string(i)));
  int pipe_fds[2];
  // The pipe carries the child's result text back to the parent.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fds[0]);
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    // Exit code 77 tells the parent that user namespaces are unavailable, and the parent then
    // skips the test.
    if (::unshare(CLONE_NEWUSER) != 0) ::_exit(77);
    // setgroups must be denied before an unprivileged process may write gid_map. The maps make the
    // caller's own uid and gid root inside the namespace.
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    std::ofstream limit("/proc/sys/user/max_inotify_watches");
    // The tree holds seven folders, tmp and d0 to d5, which is more than three. If the limit
    // cannot be written, the test is skipped.
    limit << "3";
    limit.close();
    if (!limit) ::_exit(77);
    velk::App app;
    velk::test::init_app(app);
    auto r = call(app, "vault_watch", {{"dir", tmp.path().string()}});
    // Sends back "ok" or the error text. _exit then ends the forked copy without running gtest
    // teardown or exit handlers.
    std::string out = r.ok ? "ok" : r.error;
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string got;
  char buf[4096];
  // Reads until end of file, which comes once the child exits, because the parent closed its own
  // write end first.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespaces here";
  EXPECT_EQ(got,
            "监听不了工作区：系统的文件监听配额用完了（Linux 的 inotify 上限，内核报的是「设备没空间」，跟磁盘无关）。"
            "放开它：sudo sysctl -w fs.inotify.max_user_watches=524288。"
            "在那之前编辑器照常用，只是别人（比如 agent）在外面改了文件不会自动刷新。");
}
#endif  // inotify

}  // namespace
