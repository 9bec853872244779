#pragma once
// Child processes with piped standard streams, and the parts of the environment they are started
// from. The program is started directly with its argument list (no shell), except that on Windows
// a batch file goes through the system command interpreter with arguments quoted for it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk::platform {

// One end of a pipe to a child, owned by the application. Never inherited by another child.
class PipeEnd {
 public:
  PipeEnd() = default;
  explicit PipeEnd(std::intptr_t handle) : h_(handle) {}
  ~PipeEnd() { close(); }
  PipeEnd(PipeEnd&& o) noexcept : h_(std::exchange(o.h_, -1)) {}
  PipeEnd& operator=(PipeEnd&& o) noexcept {
    if (this != &o) {
      close();
      h_ = std::exchange(o.h_, -1);
    }
    return *this;
  }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;

  bool is_open() const { return h_ != -1; }
  // Up to n bytes: the count read, 0 at the end of the stream, -1 on an error. An interrupted
  // call is retried.
  std::ptrdiff_t read(char* buf, std::size_t n);
  // Up to n bytes: the count written (possibly 0), or -1 on an error, e.g. the reader is gone.
  // An interrupted call is retried.
  std::ptrdiff_t write(const char* buf, std::size_t n);
  void close();

 private:
  std::intptr_t h_ = -1;  // a file descriptor, or a HANDLE on Windows
};

struct ChildRequest {
  std::filesystem::path program;
  std::vector<std::string> args;  // UTF-8, after the program's own name
  std::filesystem::path cwd;
  // The application's own environment, with these changes (names compared as the system does:
  // case-insensitively on Windows).
  std::vector<std::pair<std::string, std::string>> env_set;
  std::vector<std::string> env_remove;
};

struct ExitStatus {
  std::int32_t code = 0;
  int signal = 0;  // non-zero: the process was ended by this signal and `code` means nothing
};

// A started process. Moving it moves the ownership of its handles.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess&& o) noexcept;
  ChildProcess& operator=(ChildProcess&& o) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  std::uint32_t id() const { return id_; }
  // Waits, with no time limit, for the process to end. The error is the system's error text.
  std::expected<ExitStatus, std::string> wait();
  // Forcibly ends every process of the tree the child started, the child included; failures are
  // ignored. Waits for the tree-killing tool where there is one.
  void kill_tree();
  // Forcibly ends the child itself; failures are ignored.
  void terminate();

 private:
  friend struct ChildAccess;
  std::uint32_t id_ = 0;
  bool reaped_ = false;
  [[maybe_unused]] std::intptr_t process_ = -1;  // Windows: process and thread handles
  [[maybe_unused]] std::intptr_t thread_ = -1;
};

struct SpawnedChild {
  ChildProcess process;
  PipeEnd stdin_pipe;   // the application's writing end
  PipeEnd stdout_pipe;  // reading ends
  PipeEnd stderr_pipe;
};

// Starts the child with three new pipes as its standard streams, in a new process group of its
// own (so that kill_tree reaches what it starts) and without a console window. The error is the
// system's error text.
std::expected<SpawnedChild, std::string> spawn_child(const ChildRequest& request);

// An environment variable of this process; none when it is not set. Windows converts it to UTF-8
// and gives none when it is not valid Unicode; here it is the bytes as set, for the caller to check.
std::optional<std::string> env_var(const std::string& name);

// The current user's home (profile) folder, or none when it cannot be found: $HOME or the user
// database here; %USERPROFILE% or the system's profile folder on Windows.
std::optional<std::filesystem::path> home_dir();

// The folders of a search-path value, split as the system splits PATH (":" here; ";" on Windows,
// where a ";" inside double quotes does not separate and the quotes are dropped).
std::vector<std::filesystem::path> split_search_path(std::string_view value);

}  // namespace velk::platform
