/*
 * POSIX versions of the entry operations: metadata from stat through posix::meta_of, renames that
 * refuse to replace, no-replace creation through a flushed temporary file, and UTF-8 checks of
 * names. create_new_file builds on rename_no_replace, the temporary-file helpers and write_all.
 */
#include "platform/entries.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/unicode_text.hpp"
#include "platform/files.hpp"
#include "platform/posix/stat_meta.hpp"
#include "platform/temp_files.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code() { return {errno, std::system_category()}; }

// Uses lstat, so even a dangling symbolic link counts as taking the name.
bool exists_no_follow(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

}  // namespace

std::expected<EntryMeta, std::error_code> entry_meta(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::unexpected(errno_code());
  return posix::meta_of(st);
}

// The header states that one stat gives the stamped fields on POSIX, so both calls are the same.
std::expected<EntryMeta, std::error_code> entry_meta_stamped(const fs::path& p) { return entry_meta(p); }

std::expected<void, std::error_code> rename_no_replace(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // EINVAL or ENOSYS means RENAME_NOREPLACE is not supported here; any other error, EEXIST
  // included, is returned as the answer.
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(errno_code());
    // The file system cannot refuse atomically (or the move is impossible, which rename reports).
#endif
  // Without the flag, the refusal is a check made before a plain rename.
  if (exists_no_follow(to)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_code());
  return {};
}

std::expected<void, std::error_code> rename_same_entry(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_code());
  return {};
}

std::expected<void, std::error_code> create_new_file(const fs::path& path, std::string_view bytes, EntryMeta* written) {
  // Refuses early so that no temporary file is written for a name already taken.
  if (exists_no_follow(path)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  sweep_stale_temps(path.parent_path());
  fs::path tmp;
  int fd = -1;
  // Up to 16 fresh temporary names are tried; only EEXIST leads to another try.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = temp_path_beside(path);
    // O_EXCL never reuses an existing file; the umask narrows 0666.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(errno_code());
  }
  if (fd < 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
  std::error_code ec;
  // Flushed before the rename, so the name never shows content that is not yet on disk.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) ec = errno_code();
  // Renamed while still open, so that the file's metadata, its change time moved by the rename
  // included, is read from the file written here rather than from whatever holds the name later.
  if (!ec) {
    if (auto r = rename_no_replace(tmp, path); !r) ec = r.error();
  }
  struct stat st {};
  if (!ec && written) {
    if (::fstat(fd, &st) == 0)
      *written = posix::meta_of(st);
    else
      ec = errno_code();
  }
  // A close failure is reported only when nothing failed earlier, so the first error is kept.
  if (::close(fd) != 0 && !ec) ec = errno_code();
  if (ec) {
    ::unlink(tmp.c_str());
    return std::unexpected(ec);
  }
  return {};
}

bool is_exists_error(const std::error_code& ec) { return ec == std::errc::file_exists; }

std::optional<std::string> utf8_name(const fs::path& name) {
  const std::string& s = name.native();
  // POSIX names are raw bytes, returned unchanged when they are valid UTF-8.
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

}  // namespace velk::platform
