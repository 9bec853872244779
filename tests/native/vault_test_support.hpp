#pragma once
// Shared by the workspace suites: file times set to the millisecond, links, and command calls
// through the dispatcher.
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "lib/dispatch.hpp"
#include "test_support.hpp"

namespace velk::test {

inline void set_mtime_ms(const std::filesystem::path& p, std::int64_t ms) {
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  times[1].tv_nsec = static_cast<long>((ms - times[1].tv_sec * 1000) * 1000000);
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::int64_t mtime_ms(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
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

}  // namespace velk::test
