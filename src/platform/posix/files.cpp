#include "platform/files.hpp"

#include "platform/posix/stat_meta.hpp"
#include "platform/temp_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk::platform {

namespace {
std::error_code errno_code() { return {errno, std::system_category()}; }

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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_code());
  struct stat st {};
  std::error_code ec;
  if (::fstat(fd, &st) != 0) {
    ec = errno_code();
  } else if (S_ISDIR(st.st_mode)) {
    ec = std::error_code(EISDIR, std::system_category());
  } else {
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
  }
  ::close(fd);
  if (ec) {
    out.clear();
    return std::unexpected(ec);
  }
  return {};
}

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(errno_code());
  bool ok = write_all(fd, bytes);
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
