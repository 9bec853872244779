#include "platform/real_path.hpp"

#include <string>

#include <windows.h>

#include "platform/win32/win_error.hpp"

namespace velk::platform {

using win32::last_code;

namespace fs = std::filesystem;

namespace {

bool exists_no_follow(const fs::path& p) { return GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The path the system itself gives for the entry, every link and junction on the way resolved:
// one open and one query, however many names the path has.
std::expected<fs::path, std::error_code> final_path(const fs::path& p) {
  HANDLE h = CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_code());
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n == 0) {
      auto ec = last_code();
      CloseHandle(h);
      return std::unexpected(ec);
    }
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n);  // too small: n is the size needed, its terminating NUL included
  }
  CloseHandle(h);
  return fs::path(std::move(buf));
}

}  // namespace

std::expected<std::optional<RealPrefix>, std::error_code> real_existing_prefix(const fs::path& path,
                                                                               std::span<const std::size_t> ends) {
  if (ends.empty() || ends[0] == 0) return std::nullopt;
  const std::wstring& text = path.native();
  auto exists = [&](std::size_t k) {
    return exists_no_follow(k + 1 == ends.size() ? path : fs::path(text.substr(0, ends[k])));
  };
  // An entry exists only when every folder above it does, so the existing parts are the first few
  // and the boundary is found by halving: the last two first (the usual answers), then a few
  // metadata reads even for thousands of names.
  std::size_t count = ends.size(), last;
  if (exists(count - 1)) {
    last = count - 1;
  } else if (count >= 2 && exists(count - 2)) {
    last = count - 2;
  } else {
    std::size_t lo = 0, hi = count >= 2 ? count - 2 : 0;  // exists(lo - 1) holds, exists(hi) not
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (exists(mid))
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == 0) return std::nullopt;
    last = lo - 1;
  }

  auto found = final_path(last + 1 == count ? path : fs::path(text.substr(0, ends[last])));
  if (!found) return std::unexpected(found.error());
  auto base = final_path(fs::path(text.substr(0, ends[0])));
  if (!base) return std::unexpected(base.error());
  return RealPrefix{std::move(*base), std::move(*found)};
}

}  // namespace velk::platform
