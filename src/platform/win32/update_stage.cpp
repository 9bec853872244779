// The package is written through a handle that shares reading only, then reopened for reading
// with the same sharing and read back through that handle for its check: while it is open, no
// other process can write, rename or delete the file, and the reopening fails if one already
// holds it for writing.
//
// The new folder is made and opened in one call, through a handle that does not share deletion
// and stays open as long as the package: from the moment it exists no sweep can remove the
// folder, nor the file while it is between its writing and its reading handle. Removal never
// enters a reparse point (a junction or a symbolic link, which the standard library's removal
// walks into): it is removed as a link.
#include <windows.h>
#include <bcrypt.h>
#include <winternl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/update_stage.hpp"
#include "platform/win32/win_error.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

HANDLE to_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string last_error_text() { return win32::error_text(GetLastError()); }

// Deeper than any staged folder gets; what lies below is left.
constexpr int kMaxDepth = 16;

bool is_link(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool is_folder(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Each entry of a folder with its own attributes (a link's, not its target's).
void for_each_entry(const fs::path& folder, const std::function<void(const std::wstring&, DWORD)>& visit) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") visit(name, data.dwFileAttributes);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// Removes `path` (whose attributes are `attrs`): a link itself, a file, or a folder with what it holds.
void remove_tree(const fs::path& path, DWORD attrs, int depth = 0) {
  if (!is_link(attrs) && (attrs & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
  if (!is_folder(attrs)) {
    DeleteFileW(path.c_str());  // a file, or a link to one
    return;
  }
  if (!is_link(attrs) && depth < kMaxDepth)
    for_each_entry(path, [&](const std::wstring& name, DWORD a) { remove_tree(path / name, a, depth + 1); });
  RemoveDirectoryW(path.c_str());  // on a directory link, removes the link and not what it points at
}

std::string narrow_name(const std::wstring& name) {
  std::string out;
  for (wchar_t c : name) {
    if (c > 0x7f) return {};
    out += static_cast<char>(c);
  }
  return out;
}

// Makes `folder` (which must not exist) and opens it in one step, sharing everything but deletion.
HANDLE create_held_folder(const fs::path& folder) {
  using CreateFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER, ULONG,
                                    ULONG, ULONG, ULONG, PVOID, ULONG);
  using StatusFn = ULONG(NTAPI*)(NTSTATUS);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto nt_create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
  auto to_win32 = reinterpret_cast<StatusFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
  if (!nt_create || !to_win32) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return INVALID_HANDLE_VALUE;
  full.resize(n);
  // The system's own form of the path: \??\C:\... or, for a share, \??\UNC\server\...
  std::wstring nt = full.starts_with(L"\\\\?\\") ? L"\\??\\" + full.substr(4)
                    : full.starts_with(L"\\\\")  ? L"\\??\\UNC\\" + full.substr(2)
                                                 : L"\\??\\" + full;
  if (nt.size() * sizeof(wchar_t) > 0xfffe) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  UNICODE_STRING name{static_cast<USHORT>(nt.size() * sizeof(wchar_t)),
                      static_cast<USHORT>(nt.size() * sizeof(wchar_t)), nt.data()};
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = INVALID_HANDLE_VALUE;
  NTSTATUS status =
      nt_create(&h, FILE_LIST_DIRECTORY | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
                FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
  if (status < 0) {
    SetLastError(to_win32(status));
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

}  // namespace

void system_random_bytes(unsigned char* bytes, std::size_t size) {
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    std::abort();
}

std::expected<void, std::string> StagedPackage::open_new() {
  DWORD attrs = GetFileAttributesW(folder_.parent_path().c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && is_link(attrs))
    return std::unexpected(linked_updates_text(folder_.parent_path()));
  HANDLE held = create_held_folder(folder_);
  if (held == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  staging_pause(folder_);
  HANDLE h =
      CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::string why = last_error_text();
    CloseHandle(held);
    remove_staged_folder(folder_);
    return std::unexpected(why);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  folder_handle_ = reinterpret_cast<std::intptr_t>(held);
  return {};
}

void StagedPackage::close() {
  if (handle_ != -1) CloseHandle(to_handle(handle_));
  if (folder_handle_ != -1) CloseHandle(to_handle(folder_handle_));
  handle_ = folder_handle_ = -1;
}

std::expected<void, std::string> StagedPackage::append(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30)), wrote = 0;
    if (!WriteFile(to_handle(handle_), bytes.data(), chunk, &wrote, nullptr)) return std::unexpected(last_error_text());
    bytes.remove_prefix(wrote);
  }
  return {};
}

std::expected<void, std::string> StagedPackage::seal() {
  if (!FlushFileBuffers(to_handle(handle_))) return std::unexpected(last_error_text());
  CloseHandle(to_handle(handle_));  // the folder's handle keeps a sweep away until the reopening
  handle_ = -1;
  staging_pause(folder_);
  HANDLE h =
      CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error_text());
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return {};
}

std::expected<std::string, std::string> StagedPackage::read_all() {
  HANDLE h = to_handle(handle_);
  LARGE_INTEGER size, zero{};
  if (!GetFileSizeEx(h, &size) || !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN))
    return std::unexpected(last_error_text());
  std::string out(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t got = 0;
  while (got < out.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - got, 1u << 30)), read = 0;
    if (!ReadFile(h, out.data() + got, chunk, &read, nullptr)) return std::unexpected(last_error_text());
    if (read == 0) break;
    got += read;
  }
  out.resize(got);
  return out;
}

bool staged_package_in_use(const fs::path& package) {
  // Asking for delete access fails while any handle that does not share deletion is open.
  HANDLE h = CreateFileW(package.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
}

namespace {

bool folder_in_use(const fs::path& folder) {
  // As for a package: asking for delete access fails while a staging holds the folder.
  HANDLE h = CreateFileW(folder.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(h);
  return false;
}

}  // namespace

void remove_staged_folder(const fs::path& folder) {
  DWORD attrs = GetFileAttributesW(folder.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES) remove_tree(folder, attrs);
}

void sweep_staged_packages(const fs::path& updates_dir) {
  DWORD attrs = GetFileAttributesW(updates_dir.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !is_folder(attrs) || is_link(attrs)) return;
  for_each_entry(updates_dir, [&](const std::wstring& name, DWORD a) {
    if (!is_staged_folder_name(narrow_name(name))) return;
    const fs::path folder = updates_dir / name;
    if (is_link(a)) return remove_tree(folder, a);  // a link in a staged folder's place: only the link goes
    if (!is_folder(a)) return;
    bool held = folder_in_use(folder);
    for_each_entry(folder, [&](const std::wstring& file, DWORD fa) {
      held = held || (!is_link(fa) && !is_folder(fa) && staged_package_in_use(folder / file));
    });
    if (!held) remove_tree(folder, a);
  });
}

}  // namespace velk::platform
