#pragma once
// EntryMeta from what the system tells about an open file, shared by the Windows twins.
#include <windows.h>

#include <expected>
#include <system_error>

#include "platform/entries.hpp"

namespace velk::platform::win32 {

// FILETIME counts 100 ns steps from 1601; the Unix epoch is this many of them later.
inline constexpr std::int64_t kUnixEpochFiletime = 116444736000000000LL;

inline void set_mtime(EntryMeta& m, const FILETIME& ft) {
  std::int64_t t = (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  t -= kUnixEpochFiletime;
  std::int64_t sec = t / 10000000, rest = t % 10000000;
  if (rest < 0) {  // before 1970: the second below, and a positive part within it
    --sec;
    rest += 10000000;
  }
  m.mtime_sec = sec;
  m.mtime_nsec = static_cast<std::uint32_t>(rest * 100);
}

inline EntryMeta meta_of(const BY_HANDLE_FILE_INFORMATION& info) {
  EntryMeta m;
  m.is_dir = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  m.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  set_mtime(m, info.ftLastWriteTime);
  m.stamped = true;
  m.volume = info.dwVolumeSerialNumber;
  m.file_id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return m;
}

// The stamped metadata of an open file.
inline std::expected<EntryMeta, std::error_code> meta_of_handle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info))
    return std::unexpected(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
  return meta_of(info);
}

// The system settles a written file's last-write time only when the handles that wrote it close,
// so a time read through the handle before that could still move. One set through the handle is
// kept: pinned to now, once the writing is done, it is the file's time for good.
inline void pin_write_time(HANDLE h) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  SetFileTime(h, nullptr, nullptr, &now);
}

}  // namespace velk::platform::win32
