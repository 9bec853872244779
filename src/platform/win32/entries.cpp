/*
 * Windows forms of the entry operations. entry_meta reads attributes by path and turns to an open
 * handle for reparse points. create_new_file sweeps old temporaries, writes and flushes a fresh
 * hidden temporary, and can stamp and read its metadata through that handle. It then moves the
 * file onto the target and deletes the temporary on any failure. Renames never replace an existing
 * name, and names convert to UTF-8 only when valid.
 */
#include "platform/entries.hpp"

#include <windows.h>

#include "platform/win32/file_info.hpp"
#include "platform/win32/win_error.hpp"

#include "platform/files.hpp"
#include "platform/temp_files.hpp"

namespace velk::platform {

using win32::code_of;
using win32::last_code;

namespace fs = std::filesystem;

std::expected<EntryMeta, std::error_code> entry_meta(const fs::path& p) {
  EntryMeta m;
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return std::unexpected(last_code());
  // A reparse point's attributes describe the link itself, so its target's metadata is read
  // through a handle.
  if (!(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    m.is_dir = d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    // High 1 and low 5 give 4294967301 bytes.
    m.size = (static_cast<std::uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    win32::set_mtime(m, d.ftLastWriteTime);
    return m;
  }
  // A link: what it leads to, read through a handle that follows it.
  return entry_meta_stamped(p);
}

std::expected<EntryMeta, std::error_code> entry_meta_stamped(const fs::path& p) {
  // Metadata only (no data access), sharing everything: never in another program's way.
  HANDLE h = CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_code());
  auto m = win32::meta_of_handle(h);
  CloseHandle(h);
  return m;
}

std::expected<void, std::error_code> rename_no_replace(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system itself refuses a taken name.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return std::unexpected(last_code());
  return {};
}

std::expected<void, std::error_code> rename_same_entry(const fs::path& from, const fs::path& to) {
  return rename_no_replace(from, to);
}

std::expected<void, std::error_code> create_new_file(const fs::path& path, std::string_view bytes, EntryMeta* written) {
  // This is only an early check: the final MoveFileExW, without REPLACE_EXISTING, is what refuses
  // a name taken meanwhile.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return std::unexpected(code_of(ERROR_FILE_EXISTS));
  sweep_stale_temps(path.parent_path());
  fs::path tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // Only a name collision tries another random name; any other failure returns at once, and 16
  // collisions give ERROR_FILE_EXISTS.
  for (int attempt = 0; attempt < 16 && h == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = temp_path_beside(path);
    // Share mode 0: no other handle opens the temporary while it is written.
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return std::unexpected(last_code());
  }
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(code_of(ERROR_FILE_EXISTS));
  std::error_code ec;
  while (!bytes.empty() && !ec) {
    // WriteFile takes a DWORD count, so each call writes at most 1 GiB: 3 GiB takes three calls.
    // The loop also resumes after a short write.
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr))
      ec = last_code();
    else
      bytes.remove_prefix(written);
  }
  if (!ec && !FlushFileBuffers(h)) ec = last_code();
  // Only when the caller passed somewhere to put it; the outer written here is the pointer
  // parameter.
  if (!ec && written) {
    // Read before closing, from the file written here; the rename below keeps all of it.
    win32::pin_write_time(h);
    if (auto m = win32::meta_of_handle(h))
      *written = *m;
    else
      ec = m.error();
  }
  // The handle is closed before the move; a close failure counts only when nothing failed earlier.
  if (!CloseHandle(h) && !ec) ec = last_code();
  if (!ec && !MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) ec = last_code();
  if (ec) {
    // Any failure, a failed move onto a taken name included, leaves no temporary behind.
    DeleteFileW(tmp.c_str());
    return std::unexpected(ec);
  }
  return {};
}

// Covers the two Windows codes for a taken name and the portable errc that std::filesystem may
// give.
bool is_exists_error(const std::error_code& ec) {
  if (ec.category() == std::system_category())
    return ec.value() == ERROR_FILE_EXISTS || ec.value() == ERROR_ALREADY_EXISTS;
  return ec == std::errc::file_exists;
}

std::optional<std::string> utf8_name(const fs::path& name) {
  const std::wstring& w = name.native();
  // An empty name gives empty text, since the measuring call would return 0 and read as failure.
  if (w.empty()) return std::string();
  // Strict: a name holding an unpaired surrogate has no UTF-8 form.
  int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  // The first call only measures and the second fills the buffer of that size.
  if (len <= 0) return std::nullopt;
  std::string out(static_cast<size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()), out.data(), len, nullptr,
                      nullptr);
  return out;
}

}  // namespace velk::platform
