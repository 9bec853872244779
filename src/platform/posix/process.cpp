#include "platform/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os_error.hpp"

extern char** environ;

namespace velk::platform {

namespace {

// A child that exits before reading its input would otherwise end the whole application with
// SIGPIPE on the next write; with it ignored the write just fails with EPIPE.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

struct Pipe {
  int read = -1, write = -1;
};

bool make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  p.read = fds[0];
  p.write = fds[1];
  return true;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> child_environment(const ChildRequest& request) {
  std::vector<std::string> out;
  auto replaced = [&](std::string_view name) {
    for (auto& r : request.env_remove)
      if (r == name) return true;
    for (auto& [k, v] : request.env_set)
      if (k == name) return true;
    return false;
  };
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (!replaced(env_name(entry))) out.emplace_back(entry);
  }
  for (auto& [k, v] : request.env_set) out.push_back(k + "=" + v);
  return out;
}

}  // namespace

struct ChildAccess {
  static ChildProcess make(std::uint32_t pid) {
    ChildProcess p;
    p.id_ = pid;
    return p;
  }
};

std::ptrdiff_t PipeEnd::read(char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::read(static_cast<int>(h_), buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

std::ptrdiff_t PipeEnd::write(const char* buf, std::size_t n) {
  for (;;) {
    ssize_t r = ::write(static_cast<int>(h_), buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

void PipeEnd::close() {
  if (h_ != -1) ::close(static_cast<int>(h_));
  h_ = -1;
}

ChildProcess::~ChildProcess() = default;

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : id_(std::exchange(o.id_, 0)), reaped_(std::exchange(o.reaped_, true)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
  id_ = std::exchange(o.id_, 0);
  reaped_ = std::exchange(o.reaped_, true);
  return *this;
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (reaped_ || id_ == 0) return std::unexpected(os_error_text(ECHILD));
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(static_cast<pid_t>(id_), &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return std::unexpected(os_error_text(errno));
  reaped_ = true;
  ExitStatus out;
  if (WIFSIGNALED(status))
    out.signal = WTERMSIG(status);
  else
    out.code = WEXITSTATUS(status);
  return out;
}

// The child leads its own process group, and its pid stays reserved until it is reaped, so the
// group id cannot name a stranger's processes here.
void ChildProcess::kill_tree() {
  if (!reaped_ && id_ != 0) ::kill(-static_cast<pid_t>(id_), SIGKILL);
}

void ChildProcess::terminate() {
  if (!reaped_ && id_ != 0) ::kill(static_cast<pid_t>(id_), SIGKILL);
}

std::expected<SpawnedChild, std::string> spawn_child(const ChildRequest& request) {
  ignore_sigpipe_once();

  Pipe in, out, err;
  if (!make_pipe(in) || !make_pipe(out) || !make_pipe(err)) {
    std::string e = os_error_text(errno);
    for (Pipe* p : {&in, &out, &err}) close_fd(p->read), close_fd(p->write);
    return std::unexpected(e);
  }
  auto close_all = [&] {
    for (Pipe* p : {&in, &out, &err}) close_fd(p->read), close_fd(p->write);
  };

  std::string program = request.program.string();
  std::vector<std::string> argv_store;
  argv_store.push_back(program);
  argv_store.insert(argv_store.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store = child_environment(request);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // dup2 clears close-on-exec on the copies, so only these three reach the child; every other
  // pipe of the application (another run's included) is close-on-exec and stays behind.
  posix_spawn_file_actions_adddup2(&actions, in.read, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // Descriptors the application itself inherited without close-on-exec stay behind as well.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!request.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.cwd.c_str());

  // The child gets the ordinary signal dispositions back (SIGPIPE is ignored here) and an empty
  // signal mask, and leads a new process group.
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    close_all();
    return std::unexpected(os_error_text(rc));
  }

  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);
  SpawnedChild child;
  child.process = ChildAccess::make(static_cast<std::uint32_t>(pid));
  child.stdin_pipe = PipeEnd(in.write);
  child.stdout_pipe = PipeEnd(out.read);
  child.stderr_pipe = PipeEnd(err.read);
  in.write = out.read = err.read = -1;
  return child;
}

std::optional<std::string> env_var(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> home_dir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && *found->pw_dir)
    return std::filesystem::path(found->pw_dir);
  return std::nullopt;
}

std::vector<std::filesystem::path> split_search_path(std::string_view value) {
  std::vector<std::filesystem::path> out;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string_view::npos) end = value.size();
    // An empty entry would mean the current folder: never looked in for a program to run.
    if (end > start) out.emplace_back(std::string(value.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

}  // namespace velk::platform
