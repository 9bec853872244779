// FIFOs, devices and sockets under names the application reads and writes: every command
// answers, with a clear error where it needed a file, and the entry stays what it was.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "agent/sessions.hpp"
#include "config/settings.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/special_file.hpp"
#include "vault/prefs.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velk::test::write_text;

namespace {

const std::string kSpecial = velk::platform::os_error_text(velk::platform::not_regular_file_error());

void make_fifo(const fs::path& p) {
  fs::create_directories(p.parent_path());
  ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0) << p;
}

// Runs `job`. Should it still be running after a long while, it is taken to be waiting for the
// other end of one of `fifos`, and the ends are opened, again and again until it ends, to let it
// go: the answer is then false. A fault thus fails the test instead of hanging the suite.
bool ran_without_help(const std::vector<fs::path>& fifos, const std::function<void()>& job) {
  std::packaged_task<void()> task(job);
  auto done = task.get_future();
  std::thread runner(std::move(task));
  const bool alone = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  std::vector<int> readers;
  // A reader for a waiting writer, kept until the job is over (so its writes find one); a writer
  // that comes and goes for a waiting reader, which then reads the end of the stream.
  for (const fs::path& f : fifos) readers.push_back(alone ? -1 : ::open(f.c_str(), O_RDONLY | O_NONBLOCK));
  while (done.wait_for(std::chrono::milliseconds(alone ? 0 : 100)) != std::future_status::ready)
    for (const fs::path& f : fifos)
      if (int w = ::open(f.c_str(), O_WRONLY | O_NONBLOCK); w >= 0) ::close(w);
  runner.join();
  for (int r : readers)
    if (r >= 0) ::close(r);
  return alone;
}

bool holds_fifo(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class VaultSpecialFiles : public velk::test::WorkspaceTest {};

TEST_F(VaultSpecialFiles, AFifoNamedLikeADraftOrImageKeepsNoCommandWaiting) {
  write_text(ws / "a.md", "a text");
  const std::vector<fs::path> fifos = {ws / "pipe.md", ws / "images" / "p.png"};
  for (const fs::path& f : fifos) make_fifo(f);

  velk::test::Call load, read, image, save, save_pipe, image_over;
  ASSERT_TRUE(ran_without_help(fifos, [&] {
    load = run("vault_load", json::object());
    // One after another, as the page's calls queue on the thread that runs them.
    read = run("draft_read", {{"id", "pipe.md"}});
    image = run("image_read", {{"path", "images/p.png"}});
    save = run("draft_write", {{"id", "a.md"},
                               {"content", "mine"},
                               {"baseUpdatedAt", load.ok ? load.value["drafts"][0]["updatedAt"].get<double>() : 0.0}});
    save_pipe = run("draft_write", {{"id", "pipe.md"}, {"content", "mine"}, {"baseUpdatedAt", 0}});
    image_over = run("image_write", {{"name", "p.png"}, {"dataUrl", "data:image/png;base64,aGk="}});
  })) << "a command waited on a FIFO";

  ASSERT_TRUE(load.ok) << load.error;
  ASSERT_EQ(load.value["drafts"].size(), 1u) << load.value["drafts"].dump();
  EXPECT_EQ(load.value["drafts"][0]["id"], "a.md");
  EXPECT_TRUE(load.value["images"].empty()) << "kept out as an unreadable image is";
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.error, "读不了 pipe.md：" + kSpecial);
  EXPECT_FALSE(image.ok);
  EXPECT_NE(image.error.find(kSpecial), std::string::npos) << image.error;
  ASSERT_TRUE(save.ok) << save.error;
  EXPECT_EQ(save.value["status"], "ok");
  EXPECT_EQ(velk::test::read_text(ws / "a.md"), "mine");
  EXPECT_FALSE(save_pipe.ok);
  EXPECT_NE(save_pipe.error.find(kSpecial), std::string::npos) << save_pipe.error;
  EXPECT_FALSE(image_over.ok);
  EXPECT_NE(image_over.error.find(kSpecial), std::string::npos) << image_over.error;
  for (const fs::path& f : fifos) EXPECT_TRUE(holds_fifo(f)) << f << " is left as it was";
}

// The files of the configuration folder and the theme folder, each a FIFO in turn: what reads
// them answers as for a file that cannot be read.
TEST_F(VaultSpecialFiles, AFifoInTheConfigurationOrThemeFolderKeepsNoCommandWaiting) {
  struct Case {
    const char* what;
    fs::path fifo;
    const char* command;
    json args;
  };
  const fs::path config = user.config_dir();
  const Case cases[] = {
      {"the workspace preferences", *velk::vault::prefs_path(app), "vault_load", {{"dir", dir}}},
      {"an older workspace's preferences", ws / ".velk.json", "vault_load", {{"dir", dir}}},
      {"the remembered workspace", *velk::vault::vault_txt_path(app), "vault_recall", json::object()},
      {"the settings", *velk::settings_path(app), "config_load", json::object()},
      {"the agent's sessions", *velk::sessions_file(app), "agent_sessions_read", {{"dir", dir}}},
      {"a theme file", config / "themes" / "pipe.json", "themes_read", json::object()},
  };
  for (const Case& c : cases) {
    make_fifo(c.fifo);
    velk::test::Call answer;
    EXPECT_TRUE(ran_without_help({c.fifo}, [&] { answer = velk::test::call(app, c.command, c.args); })) << c.what;
    EXPECT_TRUE(answer.ok) << c.what << ": " << answer.error;
    fs::remove(c.fifo);
  }
}

}  // namespace
#endif
