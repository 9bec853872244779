// The package is written and read back through one descriptor, which also holds an exclusive
// advisory lock so that the start-up sweep of another instance leaves the folder alone. POSIX
// offers no share modes: another process of the same user could still write to the file, but
// what is checked is what this descriptor reads, and the folder is the user's alone (0700).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/update_stage.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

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
  if (mkdir(folder_.c_str(), 0700) != 0) return std::unexpected(os_error_text(errno));
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove_all(folder_, ec);
    return std::unexpected(os_error_text(e));
  }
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
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

}  // namespace velk::platform
