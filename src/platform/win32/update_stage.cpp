// The package is written through a handle that shares reading only, then reopened for reading
// with the same sharing and read back through that handle for its check: while it is open, no
// other process can write, rename or delete the file, and the reopening fails if one already
// holds it for writing.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "platform/update_stage.hpp"
#include "platform/win32/win_error.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

HANDLE to_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

std::string last_error_text() { return win32::error_text(GetLastError()); }

}  // namespace

void system_random_bytes(unsigned char* bytes, std::size_t size) {
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    std::abort();
}

std::expected<void, std::string> StagedPackage::open_new() {
  if (!CreateDirectoryW(folder_.c_str(), nullptr)) return std::unexpected(last_error_text());
  HANDLE h =
      CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    std::string why = last_error_text();
    std::error_code ec;
    fs::remove_all(folder_, ec);
    return std::unexpected(why);
  }
  handle_ = reinterpret_cast<std::intptr_t>(h);
  return {};
}

void StagedPackage::close() {
  if (handle_ != -1) CloseHandle(to_handle(handle_));
  handle_ = -1;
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
  close();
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

}  // namespace velk::platform
