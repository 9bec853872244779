#include "agent/path_cache.hpp"

#include <mutex>
#include <system_error>
#include <thread>

#include "lib/unicode_text.hpp"
#include "platform/process.hpp"

namespace velk {

namespace {

// The refresh lock guards no data: it makes "read, then fill" happen one at a time. Whoever needs
// both takes it before the cache lock, never the reverse.
std::mutex& refresh_lock() {
  static std::mutex m;
  return m;
}

struct PathCache {
  std::mutex lock;
  std::optional<std::string> value;
};

PathCache& cache() {
  static PathCache c;
  return c;
}

std::optional<std::string> path_variable() {
  auto v = platform::env_var("PATH");
  if (!v || !is_valid_utf8(*v)) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> cached_path() {
  PathCache& c = cache();
  {
    std::lock_guard g(c.lock);
    if (c.value) return c.value;
  }
  std::lock_guard refresh(refresh_lock());
  {
    std::lock_guard g(c.lock);
    if (c.value) return c.value;
  }
  auto path = path_variable();
  if (path) {
    std::lock_guard g(c.lock);
    c.value = *path;
  }
  return path;
}

void refresh_path_cache() {
  std::lock_guard refresh(refresh_lock());
  auto path = path_variable();
  if (!path) return;
  PathCache& c = cache();
  std::lock_guard g(c.lock);
  if (!c.value || *c.value != *path) c.value = std::move(*path);
}

std::expected<void, std::string> start_path_cache_thread() {
  try {
    std::thread(refresh_path_cache).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace velk
