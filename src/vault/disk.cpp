#include "vault/disk.hpp"

#include "platform/files.hpp"
#include "platform/temp_files.hpp"

#include "lib/unicode_text.hpp"

#if defined(_WIN32)
#include <chrono>
#include <fstream>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velk::vault {

namespace fs = std::filesystem;

namespace {

fs::path temp_beside(const fs::path& path) {
  platform::sweep_stale_temps(path.parent_path());
  return platform::temp_path_beside(path);
}

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

#if !defined(_WIN32)
std::error_code errno_code() { return {errno, std::system_category()}; }

#endif

}  // namespace

bool is_exists_error(const std::error_code& ec) { return ec == std::errc::file_exists; }

#if !defined(_WIN32)

std::expected<EntryMeta, std::error_code> entry_meta(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::unexpected(errno_code());
  EntryMeta m;
  m.is_dir = S_ISDIR(st.st_mode);
  m.size = static_cast<std::uint64_t>(st.st_size);
  m.mtime_sec = st.st_mtim.tv_sec;
  m.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  return m;
}

std::expected<void, std::error_code> read_file_into(const fs::path& p, std::string& out) {
  out.clear();
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_code());
  struct stat st {};
  std::error_code ec;
  if (::fstat(fd, &st) != 0) {
    ec = errno_code();
  } else if (S_ISDIR(st.st_mode)) {
    ec = std::error_code(EISDIR, std::system_category());
  } else {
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
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> rename_no_replace(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return std::unexpected(errno_code());
    // The file system cannot refuse atomically (or the move is impossible, which rename reports).
#endif
  if (exists_no_follow(to)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(errno_code());
  return {};
}

std::expected<void, std::error_code> create_new_file(const fs::path& path, std::string_view bytes) {
  if (exists_no_follow(path)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = temp_beside(path);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(errno_code());
  }
  if (fd < 0) return std::unexpected(std::make_error_code(std::errc::file_exists));
  std::error_code ec;
  if (!platform::write_all(fd, bytes) || ::fsync(fd) != 0) ec = errno_code();
  if (::close(fd) != 0 && !ec) ec = errno_code();
  if (!ec) {
    if (auto r = rename_no_replace(tmp, path); !r) ec = r.error();
  }
  if (ec) {
    ::unlink(tmp.c_str());
    return std::unexpected(ec);
  }
  return {};
}

std::optional<std::string> utf8_name(const fs::path& name) {
  const std::string& s = name.native();
  if (!is_valid_utf8(s)) return std::nullopt;
  return s;
}

#else  // Windows: the standard library's calls, whose errors carry the system's codes

std::expected<EntryMeta, std::error_code> entry_meta(const fs::path& p) {
  std::error_code ec;
  auto st = fs::status(p, ec);
  if (ec) return std::unexpected(ec);
  EntryMeta m;
  m.is_dir = fs::is_directory(st);
  if (!m.is_dir) m.size = fs::file_size(p, ec);
  if (ec) return std::unexpected(ec);
  auto t = fs::last_write_time(p, ec);
  if (ec) return std::unexpected(ec);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(t).time_since_epoch())
                .count();
  m.mtime_sec = ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
  m.mtime_nsec = static_cast<std::uint32_t>(ns - m.mtime_sec * 1000000000);
  return m;
}

std::expected<std::string, std::error_code> read_file_bytes(const fs::path& p) {
  std::error_code ec;
  auto size = fs::file_size(p, ec);
  if (ec) return std::unexpected(ec);
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::string out(static_cast<size_t>(size), '\0');
  in.read(out.data(), static_cast<std::streamsize>(out.size()));
  out.resize(static_cast<size_t>(in.gcount()));
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) out.append(buf, static_cast<size_t>(in.gcount()));
  return out;
}

std::expected<void, std::error_code> read_file_into(const fs::path& p, std::string& out) {
  auto bytes = read_file_bytes(p);
  if (!bytes) return std::unexpected(bytes.error());
  out = std::move(*bytes);
  return {};
}

std::expected<void, std::error_code> rename_no_replace(const fs::path& from, const fs::path& to) {
  if (exists_no_follow(to)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> create_new_file(const fs::path& path, std::string_view bytes) {
  if (exists_no_follow(path)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  fs::path tmp = temp_beside(path);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  if (auto r = rename_no_replace(tmp, path); !r) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return r;
  }
  return {};
}

std::optional<std::string> utf8_name(const fs::path& name) {
  try {
    std::u8string s = name.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

#endif

std::expected<void, std::error_code> remove_file(const fs::path& p) {
  std::error_code ec;
  auto st = fs::symlink_status(p, ec);
  if (ec) return std::unexpected(ec);
  if (st.type() == fs::file_type::not_found)
    return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  if (st.type() == fs::file_type::directory) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!fs::remove(p, ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return std::unexpected(ec);
  return {};
}

#if !defined(_WIN32)
std::expected<std::string, std::error_code> read_file_bytes(const fs::path& p) {
  std::string out;
  if (auto r = read_file_into(p, out); !r) return std::unexpected(r.error());
  return out;
}
#endif

bool entry_exists(const fs::path& p) { return entry_meta(p).has_value(); }

bool is_folder(const fs::path& p) {
  auto m = entry_meta(p);
  return m && m->is_dir;
}

}  // namespace velk::vault
