/*
 * Makes and recognises the hidden temporary names written beside a target, and removes old ones
 * once per folder per process. temp_path_beside joins a dot, the file name, the tag and a random
 * number below one billion. is_temp_name accepts exactly that shape. sweep_stale_temps deletes
 * regular files of that shape last written at least two minutes ago.
 */
#include "platform/temp_files.hpp"

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = ".velk-tmp-";
// A write finishes in well under this; anything older was left by a process that died.
constexpr auto kStaleAfter = std::chrono::minutes(2);

std::string name_text(const fs::path& p) {
  std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

fs::path temp_path_beside(const fs::path& path) {
  // One generator per thread needs no lock; a name taken by chance is for the caller to retry, as
  // create_new_file does up to 16 times.
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  fs::path name = ".";
  name += path.filename();
  name += std::string(kTag) + std::to_string(rng() % 1000000000ULL);
  return path.parent_path() / name;
}

bool is_temp_name(std::string_view name) {
  if (!name.starts_with('.')) return false;
  size_t tag = name.rfind(kTag);
  // rfind takes the last tag, so ".a.velk-tmp-1.velk-tmp-42" still parses with digits "42"; a tag
  // at 0 leaves no file name before it.
  if (tag == std::string_view::npos || tag == 0) return false;
  std::string_view digits = name.substr(tag + kTag.size());
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

void sweep_stale_temps(const fs::path& folder) {
  static std::mutex lock;
  static std::set<fs::path> swept;
  {
    std::lock_guard guard(lock);
    // The folder is marked before the scan, so a scan that fails part way is never repeated.
    if (!swept.insert(folder.lexically_normal()).second) return;
  }
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  // An empty folder, the parent_path of a bare name, means the current one.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (!is_temp_name(name_text(it->path().filename()))) continue;
    std::error_code e;
    // A folder or anything that cannot be checked is left alone, even with a temporary name.
    if (!it->is_regular_file(e) || e) continue;
    auto written = it->last_write_time(e);
    if (e || now - written < kStaleAfter) continue;
    fs::remove(it->path(), e);
  }
}

}  // namespace velk::platform
