#include "platform/files.hpp"

#include "platform/special_file.hpp"
#include "platform/temp_files.hpp"
#include "platform/win32/file_info.hpp"
#include "platform/win32/win_error.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace velk::platform {

using win32::code_of;
using win32::last_code;

namespace {

// Writes everything to an open handle, then flushes it to disk when asked.
std::error_code write_all_to(HANDLE h, std::string_view bytes, bool flush) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) return last_code();
    bytes.remove_prefix(written);
  }
  if (flush && !FlushFileBuffers(h)) return last_code();
  return {};
}

// Faults that another program holding the file open causes for a moment (a reader without
// delete sharing, a virus scanner, an indexer): worth another try.
bool transient(DWORD e) {
  return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED ||
         e == ERROR_UNABLE_TO_REMOVE_REPLACED || e == ERROR_UNABLE_TO_MOVE_REPLACEMENT || e == ERROR_USER_MAPPED_FILE;
}

// Runs `step` until it succeeds, fails for good, or a short while of transient refusals has
// passed; the last error, or 0.
template <class Step>
DWORD with_retries(Step step) {
  constexpr int kTries = 20;  // about two seconds in all
  DWORD e = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) Sleep(static_cast<DWORD>(attempt < 5 ? 5 << attempt : 100));
    e = step();
    if (e == 0 || !transient(e)) return e;
  }
  return e;
}

// FILE_RENAME_INFO with its flags word, and its class (newer headers have both only behind a
// version switch).
struct RenameInfo {
  DWORD flags;
  HANDLE root;
  DWORD name_bytes;
  WCHAR name[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1, kRenamePosixSemantics = 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the open file over `path` in one step with the system's POSIX rename, which readers
// holding the old file open with delete sharing do not hinder; the old file stays readable
// through their handles. ERROR_NOT_SUPPORTED where the system or file system lacks it.
DWORD rename_handle_over(HANDLE h, const std::filesystem::path& path) {
  std::error_code ec;
  const std::wstring target = std::filesystem::absolute(path, ec).native();
  if (ec) return ERROR_INVALID_NAME;
  std::vector<unsigned char> buf(sizeof(RenameInfo) + target.size() * sizeof(WCHAR));
  auto* info = reinterpret_cast<RenameInfo*>(buf.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->root = nullptr;
  info->name_bytes = static_cast<DWORD>(target.size() * sizeof(WCHAR));
  std::copy(target.begin(), target.end(), info->name);
  if (SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(buf.size()))) return 0;
  DWORD e = GetLastError();
  if (e == ERROR_INVALID_PARAMETER || e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED ||
      e == ERROR_CALL_NOT_IMPLEMENTED)
    return ERROR_NOT_SUPPORTED;
  return e;
}

// Without the POSIX rename: a plain rename over the old file, which is one step too but which
// the system refuses while anyone has the old file open; tried again for a while. (Not
// ReplaceFileW: some of its versions, wine's among them, remove the old file before the new one
// takes its name, and leave temporary files of their own behind on failure.)
DWORD put_in_place(const std::filesystem::path& tmp, const std::filesystem::path& path) {
  if (MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return GetLastError();
}

// Whether an open handle is a file on a disk: a name that leads to a pipe, the console or another
// device (a link to one, or a device name such as NUL) is refused before a byte moves, as reading
// a pipe waits for a writer and a device may never come to an end.
bool is_disk_file(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

// The attributes a replacement carries over from the file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

std::expected<void, std::error_code> read_file_into(const std::filesystem::path& path, std::string& out,
                                                    EntryMeta* meta) {
  out.clear();
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) e = win32::kDirectoryNotSupported;
    return std::unexpected(code_of(e));
  }
  if (!is_disk_file(h)) {
    CloseHandle(h);
    return std::unexpected(not_regular_file_error());
  }
  std::error_code ec;
  if (meta) {
    if (auto m = win32::meta_of_handle(h); m) {
      *meta = *m;
    } else {
      CloseHandle(h);
      return std::unexpected(m.error());
    }
  }
  LARGE_INTEGER size{};
  // Read to the end, not just the size seen at the start: the file may grow meanwhile.
  size_t capacity = GetFileSizeEx(h, &size) && size.QuadPart > 0 ? static_cast<size_t>(size.QuadPart) + 1 : 4096;
  size_t got = 0;
  for (bool done = false; !done && !ec; capacity *= 2) {
    out.resize_and_overwrite(capacity, [&](char* buf, size_t len) {
      while (got < len) {
        DWORD want = len - got > 0x40000000u ? 0x40000000u : static_cast<DWORD>(len - got);
        DWORD n = 0;
        if (!ReadFile(h, buf + got, want, &n, nullptr)) {
          ec = last_code();
          done = true;
          break;
        }
        if (n == 0) {
          done = true;
          break;
        }
        got += n;
      }
      return got;
    });
  }
  CloseHandle(h);
  if (ec) {
    out.clear();
    return std::unexpected(ec);
  }
  return {};
}

bool is_permission_error(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return ec.value() == ERROR_ACCESS_DENIED;
  return ec == std::errc::permission_denied;
}

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Opened, then cut to nothing: CREATE_ALWAYS would refuse a hidden file and reset attributes.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_code());
  if (!is_disk_file(h)) {
    CloseHandle(h);
    return std::unexpected(not_regular_file_error());
  }
  std::error_code ec = SetEndOfFile(h) ? write_all_to(h, bytes, false) : last_code();
  if (!CloseHandle(h) && !ec) ec = last_code();
  if (ec) return std::unexpected(ec);
  return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                                  EntryMeta* written) {
  WIN32_FILE_ATTRIBUTE_DATA old{};
  const bool existed = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &old);
  // A folder in the way is refused at once, as renaming over it would be (after the retries).
  if (existed && (old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::unexpected(code_of(win32::kDirectoryNotSupported));
  const bool is_file = existed;
  // Renaming over a file needs only the folder's permission: a read-only file is refused here,
  // as writing into it would be.
  if (is_file && (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) return std::unexpected(code_of(ERROR_ACCESS_DENIED));
  sweep_stale_temps(path.parent_path());

  // The replacement is the same file to the user: it starts with the old one's attributes.
  const DWORD attrs = is_file && (old.dwFileAttributes & kKeptAttributes) ? old.dwFileAttributes & kKeptAttributes
                                                                          : FILE_ATTRIBUTE_NORMAL;
  std::filesystem::path tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = temp_path_beside(path);
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, attrs, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_code());
  }
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(code_of(ERROR_FILE_EXISTS));

  if (is_file) SetFileTime(h, &old.ftCreationTime, nullptr, nullptr);
  std::error_code ec = write_all_to(h, bytes, true);
  DWORD moved = ERROR_NOT_SUPPORTED;
  if (!ec) {
    if (written) win32::pin_write_time(h);
    moved = with_retries([&] { return rename_handle_over(h, path); });
    if (moved != 0 && moved != ERROR_NOT_SUPPORTED) ec = code_of(moved);
  }
  // Read before closing, from the file written here: a rename keeps its identity and times.
  if (!ec && written) {
    if (auto m = win32::meta_of_handle(h))
      *written = *m;
    else
      ec = m.error();
  }
  if (!CloseHandle(h) && !ec) ec = last_code();
  if (!ec && moved == ERROR_NOT_SUPPORTED) {
    if (DWORD e = with_retries([&] { return put_in_place(tmp, path); })) ec = code_of(e);
  }
  if (ec) {
    DeleteFileW(tmp.c_str());
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace velk::platform
