#include "platform/files.hpp"

#include "platform/temp_files.hpp"

#include <windows.h>

namespace velk::platform {

namespace {
std::error_code last_code() { return {static_cast<int>(GetLastError()), std::system_category()}; }

std::expected<void, std::error_code> write_to(const std::filesystem::path& path, std::string_view bytes, bool flush) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_code());
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr)) {
      auto ec = last_code();
      CloseHandle(h);
      return std::unexpected(ec);
    }
    bytes.remove_prefix(written);
  }
  if (flush) FlushFileBuffers(h);
  CloseHandle(h);
  return {};
}
}  // namespace

std::expected<void, std::error_code> write_file(const std::filesystem::path& path, std::string_view bytes) {
  return write_to(path, bytes, false);
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view bytes) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
    return std::unexpected(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  sweep_stale_temps(path.parent_path());
  std::filesystem::path tmp = temp_path_beside(path);
  if (auto r = write_to(tmp, bytes, true); !r) return r;
  if (!MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    auto ec = last_code();
    DeleteFileW(tmp.c_str());
    return std::unexpected(ec);
  }
  return {};
}

}  // namespace velk::platform
