#include "platform/files.hpp"

#include "platform/posix/stat_meta.hpp"
#include "platform/special_file.hpp"
#include "platform/temp_files.hpp"

#include <cerrno>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk::platform {

namespace {
std::error_code errno_code() { return {errno, std::system_category()}; }

// Why an entry of this kind is no file to read or write; none for a regular file.
std::error_code kind_error(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return {EISDIR, std::system_category()};
  if (!S_ISREG(st.st_mode)) return not_regular_file_error();
  return {};
}

// Opens again, waiting, the regular file that `path` named when an open without waiting was
// refused because another process holds a lease on it (a file server caching a client's writes):
// the holder is flushing its text and letting go, and the file is read once it has. The file is
// reopened through a handle that only names it, so a FIFO put under the name meanwhile is never
// opened the blocking way.
std::expected<int, std::error_code> open_leased(const std::filesystem::path& path, int flags) {
#ifdef O_PATH
  const int named = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (named < 0) return std::unexpected(errno_code());
  struct stat st {};
  std::error_code ec = ::fstat(named, &st) == 0 ? kind_error(st) : errno_code();
  int fd = -1;
  if (!ec) {
    const std::string self = "/proc/self/fd/" + std::to_string(named);
    do fd = ::open(self.c_str(), (flags & ~(O_CREAT | O_EXCL)) | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) ec = errno_code();
  }
  ::close(named);
  if (ec) return std::unexpected(ec);
  return fd;
#else
  (void)path;
  (void)flags;
  return std::unexpected(std::error_code{EWOULDBLOCK, std::system_category()});
#endif
}

// Opens `path` without waiting on what the name holds: a FIFO opened the plain way blocks until
// another process opens its other end, so the open never blocks and whatever is not a regular
// file is refused (a folder as "is a directory") before a byte moves. A regular file under a
// lease is opened again the ordinary way, which waits for the lease's holder. Once the file is
// known to be regular the descriptor blocks again, as reads and writes of a file expect. `st`
// receives the file's metadata.
std::expected<int, std::error_code> open_regular(const std::filesystem::path& path, int flags, struct stat& st) {
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  // Only a lease on a regular file refuses an open for want of waiting.
  if (fd < 0 && errno == EWOULDBLOCK) {
    auto leased = open_leased(path, flags);
    if (!leased) return std::unexpected(leased.error());
    fd = *leased;
  }
  if (fd < 0) {
    // What opening a FIFO without a reader (or a socket) for writing answers.
    if (errno == ENXIO) return std::unexpected(not_regular_file_error());
    return std::unexpected(errno_code());
  }
  std::error_code ec = ::fstat(fd, &st) == 0 ? kind_error(st) : errno_code();
  const int fl = ec ? 0 : ::fcntl(fd, F_GETFL);
  if (!ec && (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0)) ec = errno_code();
  if (ec) {
    ::close(fd);
    return std::unexpected(ec);
  }
  return fd;
}

}  // namespace

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::expected<void, std::error_code> read_file_into(const std::filesystem::path& path, std::string& out,
                                                    EntryMeta* meta) {
  out.clear();
  struct stat st {};
  auto opened = open_regular(path, O_RDONLY, st);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  std::error_code ec;
  if (meta) *meta = posix::meta_of(st);
  // Read to the end, not just the size seen at the start: the file may grow meanwhile.
  size_t capacity = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
  size_t got = 0;
  for (bool done = false; !done && !ec; capacity *= 2) {
    // Sized without zero-filling: every byte kept is one read() wrote.
    out.resize_and_overwrite(capacity, [&](char* buf, size_t len) {
      while (got < len) {
        ssize_t n = ::read(fd, buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ec = errno_code();
        if (n <= 0) {
          done = true;
          break;
        }
        got += static_cast<size_t>(n);
      }
      return got;
    });
  }
  ::close(fd);
  if (ec) {
    out.clear();
    return std::unexpected(ec);
  }
  return {};
}

bool is_permission_error(const std::error_code& ec) { return ec == std::errc::permission_denied; }

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Cut to nothing only once the name is known to hold a regular file.
  struct stat st {};
  auto opened = open_regular(path, O_WRONLY | O_CREAT, st);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  bool ok = ::ftruncate(fd, 0) == 0 && write_all(fd, bytes);
  std::error_code ec = ok ? std::error_code{} : errno_code();
  if (::close(fd) != 0 && ok) {
    ok = false;
    ec = errno_code();
  }
  if (!ok) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  EntryMeta* written) {
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    // A FIFO, a device or a socket under the name is left in place rather than replaced by a file.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return std::unexpected(not_regular_file_error());
    mode = st.st_mode & 07777;
    // Renaming over a file needs only the folder's permission: a file the user may not write (or
    // one without any write bit, which even an administrator's editor treats as read-only) is
    // refused here, as writing into it would be.
    if (S_ISREG(st.st_mode) && ((mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0))
      return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  sweep_stale_temps(path.parent_path());

  std::filesystem::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = temp_path_beside(path);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return std::unexpected(errno_code());
  }
  if (fd < 0) return std::unexpected(std::make_error_code(std::errc::file_exists));

  std::error_code ec;
  if (!write_all(fd, bytes) || ::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) ec = errno_code();
  // Renamed while still open, so that the file's metadata, its change time moved by the rename
  // included, is read from the file written here rather than from whatever holds the name later.
  if (!ec && ::rename(tmp.c_str(), path.c_str()) != 0) ec = errno_code();
  if (!ec && written) {
    if (::fstat(fd, &st) == 0)
      *written = posix::meta_of(st);
    else
      ec = errno_code();
  }
  if (::close(fd) != 0 && !ec) ec = errno_code();
  if (ec) {
    ::unlink(tmp.c_str());
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace velk::platform
