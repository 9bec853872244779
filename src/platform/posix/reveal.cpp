// The desktop's file manager is asked over D-Bus (FileManager1.ShowItems) to show the entry;
// where no file manager answers, the parent folder is opened with xdg-open. The helpers are
// started with an argument vector, never through a shell.
#include "platform/reveal.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/os_error.hpp"

extern char** environ;

namespace velk::platform {

namespace {

using namespace std::chrono_literals;

constexpr auto kDbusDeadline = 6s;    // a little above dbus-send's own reply timeout
constexpr auto kOpenerDeadline = 5s;  // an opener still running by then has launched something

// file:// URI with every byte but the unreserved ones and "/" percent-encoded, so the text can
// hold no separator that dbus-send or gdbus would split or parse.
std::string file_uri(const std::filesystem::path& p) {
  std::string out = "file://";
  for (unsigned char c : p.native()) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '/';
    if (keep)
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

struct Outcome {
  bool started = false;
  std::string error;  // empty on success
};

// Runs argv[0] from PATH with no input or output and waits up to `deadline` for it. When
// `kill_late` is false, a program still running then counts as success and is reaped later.
Outcome run(const std::vector<std::string>& args, std::chrono::milliseconds deadline, bool kill_late) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child gets default signal handling (this process ignores SIGPIPE) and a group of its own,
  // so what it launches outlives neither our signals nor our terminal.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return {false, fmt::format("{}: {}", args[0], os_error_text(rc))};

  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
      if (WIFEXITED(status)) return {true, fmt::format("{} exited with status {}", args[0], WEXITSTATUS(status))};
      return {true, fmt::format("{} was ended by signal {}", args[0], WTERMSIG(status))};
    }
    if (done < 0 && errno != EINTR) return {true, fmt::format("{}: {}", args[0], os_error_text(errno))};
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(10ms);
  }
  if (kill_late) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return {true, fmt::format("{} did not answer in time", args[0])};
  }
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {true, {}};
}

constexpr char kService[] = "org.freedesktop.FileManager1";
constexpr char kObject[] = "/org/freedesktop/FileManager1";
constexpr char kMethod[] = "org.freedesktop.FileManager1.ShowItems";

Outcome show_items(const std::string& uri) {
  Outcome r =
      run({"dbus-send", "--session", "--print-reply", "--reply-timeout=5000", fmt::format("--dest={}", kService),
           "--type=method_call", kObject, kMethod, "array:string:" + uri, "string:"},
          kDbusDeadline, true);
  if (r.started) return r;
  return run({"gdbus", "call", "--session", "--timeout", "5", "--dest", kService, "--object-path", kObject, "--method",
              kMethod, fmt::format("['{}']", uri), "''"},
             kDbusDeadline, true);
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& target) {
  if (show_items(file_uri(target)).error.empty()) return {};
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = "/";
  Outcome opened = run({"xdg-open", folder.string()}, kOpenerDeadline, false);
  if (!opened.error.empty()) return std::unexpected(opened.error);
  return {};
}

}  // namespace velk::platform
