// Times the resolution of a path inside the workspace at 50, 500, 5,000 and 20,000 segments,
// beside a floor measured in the same run: one metadata read of a one-name path per segment, the
// least any check of every name costs. Linear growth shows as a time per segment that stays level
// as the depth grows (the deeper walks touch more than the caches hold, which costs them a little).
// Two shapes: every folder exists (the deepest walk), and only the first segment exists (a new
// path below a folder that is there). 5,000 segments and more pass the POSIX limit on one path, so
// the walk is timed through the entry that skips the length check.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "vault/paths.hpp"

namespace fs = std::filesystem;

namespace {

double median_ms(int runs, const std::function<void()>& f) {
  std::vector<double> times;
  f();  // warm the caches
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A chain of `depth` folders named "d" below `root`, made and removed one name at a time: the
// chain's whole path is longer than the system takes in one call.
void make_chain(const fs::path& root, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    ::mkdirat(fd, "d", 0755);
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd >= 0) ::close(fd);
}

void remove_chain(const fs::path& root, int depth) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  for (int i = 0; i < depth && fd >= 0; ++i) {
    int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = up;
    if (fd >= 0) ::unlinkat(fd, "d", AT_REMOVEDIR);
  }
  if (fd >= 0) ::close(fd);
}

std::string repeat(std::string_view seg, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i) out += '/';
    out += seg;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const int depths[] = {50, 500, 5000, 20000};
  const int deepest = depths[std::size(depths) - 1];

  fs::path ws = fs::temp_directory_path() / fmt::format("velk-bench-paths-{}", std::random_device{}());
  fs::create_directories(ws);
  make_chain(ws, deepest);
  const std::string dir = ws.string();

  // The floor: one metadata read of a short path, per segment.
  const std::string one = (ws / "d").string();
  constexpr int kFloorReads = 20000;
  double floor_us = median_ms(runs,
                              [&] {
                                struct stat st {};
                                for (int i = 0; i < kFloorReads; ++i) ::lstat(one.c_str(), &st);
                              }) *
                    1000.0 / kFloorReads;

  std::printf("resolve_in_vault, median of %d runs; floor: one metadata read of a one-name path, %.3f us\n", runs,
              floor_us);
  std::printf("%-34s %9s %12s %14s\n", "shape", "segments", "total ms", "per segment");
  bool failed = false;
  for (const char* shape : {"every folder exists", "only the first exists"}) {
    bool existing = shape[0] == 'e';
    double first_per_seg = 0;
    for (int n : depths) {
      std::string rel = existing ? repeat("d", n - 1) + "/new.md" : "d/" + repeat("m", n - 1);
      auto check = velk::vault::resolve_in_vault_any_length(dir, rel);
      if (!check) {
        std::printf("%-34s %9d   failed: %s\n", shape, n, check.error().c_str());
        failed = true;
        continue;
      }
      double ms = median_ms(runs, [&] { (void)velk::vault::resolve_in_vault_any_length(dir, rel); });
      double per_seg_us = ms * 1000.0 / n;
      if (first_per_seg == 0) first_per_seg = per_seg_us;
      std::printf("%-34s %9d %12.3f %9.3f us = %5.2fx the floor, %4.2fx the per-segment time at %d\n", shape, n, ms,
                  per_seg_us, per_seg_us / floor_us, per_seg_us / first_per_seg, depths[0]);
    }
  }

  remove_chain(ws, deepest);
  std::error_code ec;
  fs::remove_all(ws, ec);
  return failed ? 1 : 0;
}
