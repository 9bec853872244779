// Drafts that another program holds open while the workspace reads or saves them: a file server
// caching a client's writes under a lease, a program writing a file it lets no one read. A read
// waits for the holder where the system makes it wait, and a save never writes over a text it
// could not read.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/os_error.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velk::test::read_text;
using velk::test::set_mtime_ms;
using velk::test::write_text;

namespace {

constexpr std::int64_t kT = 1700000000123;

class VaultHeldFiles : public velk::test::WorkspaceTest {};

#ifndef _WIN32
// A child process holding a write lease on a file, as a file server does for a client that
// caches writes: when another open breaks the lease, it takes a pause, writes its own text into
// the file and lets go. Opens of the file wait meanwhile.
class LeaseHolder {
 public:
  LeaseHolder(const fs::path& file, std::string text) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      hold(file, text, ready[1]);
    }
    ::close(ready[1]);
    char answer = 0;
    leased_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid_ <= 0) return;
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;
  bool leased() const { return leased_; }

 private:
  // The child's part: only system calls, as it is a fork of a process that may run threads.
  [[noreturn]] static void hold(const fs::path& file, const std::string& text, int ready) {
    sigset_t broken;
    sigemptyset(&broken);
    sigaddset(&broken, SIGIO);  // the signal a lease break sends by default
    ::sigprocmask(SIG_BLOCK, &broken, nullptr);
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    (void)!::write(ready, ok ? "y" : "n", 1);
    if (!ok) ::_exit(0);
    // Bounded, so that a test whose read never comes does not leave the child behind for good.
    const timespec bound{30, 0}, pause{0, 200 * 1000 * 1000};
    if (::sigtimedwait(&broken, nullptr, &bound) == SIGIO) {
      ::nanosleep(&pause, nullptr);
      (void)!::ftruncate(fd, 0);
      (void)!::pwrite(fd, text.data(), text.size(), 0);
    }
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::_exit(0);
  }

  pid_t pid_ = -1;
  bool leased_ = false;
};

TEST_F(VaultHeldFiles, ALeasedDraftIsReadOnceItsHolderHasWrittenAndASaveMeetsThatText) {
  struct Case {
    const char* what;
    const char* command;
    json args;
  };
  const Case cases[] = {
      {"a read", "draft_read", {{"id", "a.md"}}},
      {"a save based on the text before the holder's",
       "draft_write",
       {{"id", "a.md"}, {"content", "mine"}, {"baseUpdatedAt", kT}}},
  };
  for (const Case& c : cases) {
    write_text(ws / "a.md", "a\r\nold");
    set_mtime_ms(ws / "a.md", kT);
    LeaseHolder holder(ws / "a.md", "theirs\r\n");
    if (!holder.leased()) GTEST_SKIP() << "the file system of " << tmp.path() << " grants no leases";
    auto r = run(c.command, c.args);
    EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
    if (!r.ok) {
    } else if (std::string_view(c.command) == "draft_read") {
      EXPECT_EQ(r.value["content"], "theirs\n") << c.what;
    } else {
      EXPECT_EQ(r.value["status"], "conflict") << c.what;
      EXPECT_EQ(r.value["diskContent"], "theirs\n") << c.what;
    }
    EXPECT_EQ(read_text(ws / "a.md"), "theirs\r\n") << c.what << ": the holder's text is the file's";
  }
}
#else
// A program writing a draft that lets others delete or rename the file but not read it: the
// read fails for as long as it holds the file. A save then fails rather than put a file without
// the holder's text in its place, and what the holder writes stays the file's.
TEST_F(VaultHeldFiles, ASaveOverADraftAnotherProgramKeepsFromReadingFailsAndWritesNothing) {
  write_text(ws / "a.md", "old");
  set_mtime_ms(ws / "a.md", kT);
  HANDLE holder = CreateFileW((ws / "a.md").c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  auto r = run("draft_write", {{"id", "a.md"}, {"content", "mine"}, {"baseUpdatedAt", kT}});
  DWORD wrote = 0;
  const std::string theirs = "theirs";
  EXPECT_TRUE(WriteFile(holder, theirs.data(), DWORD(theirs.size()), &wrote, nullptr));
  CloseHandle(holder);
  EXPECT_FALSE(r.ok) << r.value.dump();
  EXPECT_EQ(r.error, velk::platform::os_error_text(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(read_text(ws / "a.md"), "theirs");
}
#endif

}  // namespace
