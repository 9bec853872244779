// The package is written and read back through one descriptor, which also holds an exclusive
// advisory lock so that the start-up sweep of another instance leaves the folder alone. POSIX
// offers no share modes: another process of the same user could still write to the file, but
// what is checked is what this descriptor reads, and the folder is the user's alone (0700).
//
// Between making its folder and locking its file a staging holds a shared lock on the updates
// folder itself, and a sweep runs only under an exclusive one: so every staged folder a sweep
// sees is either held through its file or left behind. Everything is reached through descriptors
// opened without following links, starting at the updates folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/update_stage.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

// Deeper than any staged folder gets; what lies below is left rather than held open level by level.
constexpr int kMaxDepth = 16;

// The updates folder itself, refused when it is a link (what is staged or swept must be in the
// cache's own folder, not wherever a link points).
std::expected<int, std::string> open_updates_dir(const fs::path& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  int e = errno;
  struct stat st;
  if (lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::unexpected(linked_updates_text(dir));
  return std::unexpected(os_error_text(e));
}

int open_folder_at(int dir, const char* name) {
  return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int dup_fd(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// The names in an open folder, which the call takes over and closes.
std::vector<std::string> names_in(int folder) {
  std::vector<std::string> names;
  DIR* d = fdopendir(folder);
  if (!d) {
    if (folder >= 0) ::close(folder);
    return names;
  }
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(d);
  return names;
}

// Removes `name` in `dir`, and what it holds when it is a folder; a link is removed itself.
void remove_tree_at(int dir, const char* name, int depth = 0) {
  int sub = open_folder_at(dir, name);
  if (sub < 0) {
    unlinkat(dir, name, 0);  // a file or a link (or gone)
    return;
  }
  if (depth < kMaxDepth) {
    for (const std::string& n : names_in(dup_fd(sub))) remove_tree_at(sub, n.c_str(), depth + 1);
  }
  ::close(sub);
  unlinkat(dir, name, AT_REMOVEDIR);
}

bool locked_elsewhere(int fd) { return flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// Whether a file in a staged folder is held by a running process.
bool holds_package(int folder) {
  for (const std::string& n : names_in(dup_fd(folder))) {
    int fd = openat(folder, n.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    bool held = locked_elsewhere(fd);
    ::close(fd);
    if (held) return true;
  }
  return false;
}

}  // namespace

void system_random_bytes(unsigned char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      std::abort();
  }
}

std::expected<void, std::string> StagedPackage::open_new() {
  auto dir = open_updates_dir(folder_.parent_path());
  if (!dir) return std::unexpected(dir.error());
  const std::string name = folder_.filename().string(), file = path_.filename().string();
  // Keeps sweeps out until the file is locked; released when `dir` closes.
  while (flock(*dir, LOCK_SH) != 0 && errno == EINTR) {
  }
  if (mkdirat(*dir, name.c_str(), 0700) != 0) {
    int e = errno;
    ::close(*dir);
    return std::unexpected(os_error_text(e));
  }
  staging_pause(folder_);
  int folder = open_folder_at(*dir, name.c_str());
  int fd = folder < 0 ? -1 : openat(folder, file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    remove_tree_at(*dir, name.c_str());
    if (folder >= 0) ::close(folder);
    ::close(*dir);
    return std::unexpected(os_error_text(e));
  }
  ::close(folder);
  ::close(*dir);
  handle_ = fd;
  return {};
}

void StagedPackage::close() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::expected<void, std::string> StagedPackage::append(std::string_view bytes) {
  if (!write_all(static_cast<int>(handle_), bytes)) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<void, std::string> StagedPackage::seal() {
  if (fsync(static_cast<int>(handle_)) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<std::string, std::string> StagedPackage::read_all() {
  int fd = static_cast<int>(handle_);
  struct stat st;
  if (fstat(fd, &st) != 0) return std::unexpected(os_error_text(errno));
  std::string out(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = pread(fd, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(os_error_text(errno));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

bool staged_package_in_use(const fs::path& package) {
  int fd = open(package.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool held = locked_elsewhere(fd);
  ::close(fd);
  return held;
}

void remove_staged_folder(const fs::path& folder) {
  auto parent = open_updates_dir(folder.parent_path());
  if (!parent) return;
  remove_tree_at(*parent, folder.filename().c_str());
  ::close(*parent);
}

void sweep_staged_packages(const fs::path& updates_dir) {
  auto dir = open_updates_dir(updates_dir);
  if (!dir) return;
  // A staging between making its folder and locking its file holds the folder shared: then this
  // sweep is left to a later start rather than waited for.
  if (flock(*dir, LOCK_EX | LOCK_NB) == 0) {
    for (const std::string& name : names_in(dup_fd(*dir))) {
      if (!is_staged_folder_name(name)) continue;
      int folder = open_folder_at(*dir, name.c_str());
      if (folder < 0) {
        struct stat st;  // a link in a staged folder's place: only the link goes
        if (fstatat(*dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
          unlinkat(*dir, name.c_str(), 0);
        continue;
      }
      bool held = holds_package(folder);
      ::close(folder);
      if (!held) remove_tree_at(*dir, name.c_str());
    }
  }
  ::close(*dir);
}

}  // namespace velk::platform
