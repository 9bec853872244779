#pragma once
// Shared by the workspace suites: file times set to the millisecond, links, and command calls
// through the dispatcher.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#endif

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "platform/entries.hpp"
#include "test_support.hpp"
#include "vault/listing.hpp"

namespace velk::test {

#ifdef _WIN32
// FILETIME counts 100 ns steps from 1601; the Unix epoch is this many of them later.
inline constexpr std::int64_t kUnixEpochFiletime = 116444736000000000LL;

inline void set_mtime_ms(const std::filesystem::path& p, std::int64_t ms) {
  HANDLE h = CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::int64_t t = ms * 10000 + kUnixEpochFiletime;
  FILETIME ft{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(t >> 32)};
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

inline std::int64_t mtime_ms(const std::filesystem::path& p) {
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &d)) return 0;
  std::int64_t t =
      (static_cast<std::int64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  t -= kUnixEpochFiletime;
  return t >= 0 ? t / 10000 : -((-t + 9999) / 10000);
}
#else
inline void set_mtime_ms(const std::filesystem::path& p, std::int64_t ms) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  times[1].tv_nsec = static_cast<long>((ms - times[1].tv_sec * 1000) * 1000000);
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline void set_xattr(const std::filesystem::path& p, const char* name, const std::string& value) {
  ASSERT_EQ(::setxattr(p.c_str(), name, value.data(), value.size(), 0), 0) << p << " " << name;
}

inline std::int64_t mtime_ms(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}
#endif

// The stamp the listing gives the file now.
inline std::string stamp_of(const std::filesystem::path& p) {
  auto meta = platform::entry_meta_stamped(p);
  return meta ? vault::stamp_text(*meta).value_or("") : "";
}

// Runs one command as the page would call it; the reply's JSON text, or the error text.
struct Call {
  bool ok;
  nlohmann::ordered_json value;
  std::string error;
};

inline Call call(App& app, std::string_view name, const nlohmann::json& args) {
  CallContext ctx{app, {}};
  Reply r = run_command(*find_command(name), args, ctx);
  if (r) return {true, std::move(*r), {}};
  return {false, nullptr, r.error()};
}

// A workspace folder of its own for each test, with the application the commands run in.
class WorkspaceTest : public ::testing::Test {
 public:
  IsolatedUser user;
  TempDir tmp;
  std::filesystem::path ws = tmp / "ws";
  std::string dir = ws.string();
  App app;
  void SetUp() override {
    init_app(app);
    std::filesystem::create_directories(ws);
  }
  // A command in this workspace.
  Call run(std::string_view name, nlohmann::json args) {
    args["dir"] = dir;
    return call(app, name, args);
  }
};

}  // namespace velk::test
