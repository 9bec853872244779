// How fast a run's output reaches the page's event sink: a stand-in tool prints many lines of
// about 200 bytes as fast as it can, and the sink counts them, checks that none is lost or out of
// order, and notes when the first one arrived.
//
//   velk_bench_agent [lines] [rounds]        the benchmark
//   velk_bench_agent --emit N                the stand-in tool itself
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "agent/path_cache.hpp"
#include "agent/runs.hpp"
#include "lib/app.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Prints n JSON lines numbered from 0, each padded with 150 "x"s; the 64 KiB fully buffered stdout
// lets the lines go out in large blocks.
int emit_lines(long n) {
  static char out[1 << 16];
  std::setvbuf(stdout, out, _IOFBF, sizeof out);
  const std::string pad(150, 'x');
  for (long i = 0; i < n; ++i)
    std::printf("{\"type\":\"stream_event\",\"n\":%ld,\"delta\":{\"text\":\"%s\"}}\n", i, pad.c_str());
  return 0;
}

// Collects one run's events; every field is used under lock, both by the run's threads in on_event
// and by main while it waits.
struct Sink {
  std::mutex lock;
  std::condition_variable done_cv;
  long count = 0;
  long next = 0;
  bool in_order = true;
  bool done = false;
  std::string exit_text;
  Clock::time_point first, last;

  void on_event(const std::string& payload) {
    std::lock_guard g(lock);
    // The substring starts after the 8 bytes of "line":" and stops two bytes before the payload's
    // end, which gives the value when it is the last field; main expects "0".
    if (payload.find("\"stream\":\"exit\"") != std::string::npos) {
      auto at = payload.find("\"line\":\"");
      exit_text = payload.substr(at + 8, payload.size() - at - 10);
      done = true;
      done_cv.notify_all();
      return;
    }
    if (payload.find("\"stream\":\"stdout\"") == std::string::npos) return;
    auto now = Clock::now();
    if (count == 0) first = now;
    last = now;
    ++count;
    // The tool's JSON sits escaped inside the payload's line string, so the key is searched as
    // \"n\": and the number is read 6 bytes later; a key that is not found gives -1.
    auto at = payload.find("\\\"n\\\":");
    long n = at == std::string::npos ? -1 : std::strtol(payload.c_str() + at + 6, nullptr, 10);
    // Each line must carry the previous number plus one; next follows the number seen, so after
    // one gap the later lines are judged against it.
    if (n != next) in_order = false;
    next = n + 1;
  }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  // This mode is what the tool script runs.
  if (argc >= 3 && std::string(argv[1]) == "--emit") return emit_lines(std::atol(argv[2]));
  long lines = argc >= 2 ? std::atol(argv[1]) : 100000;
  int rounds = argc >= 3 ? std::atoi(argv[2]) : 5;

  std::random_device rd;
  // A random suffix keeps separate runs of the benchmark from sharing a folder.
  fs::path root = fs::temp_directory_path() / ("velk-bench-agent-" + std::to_string(rd()));
  fs::create_directories(root / "tools");
  fs::create_directories(root / "work");
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  // On Linux this is the running binary's own path.
  fs::path self = fs::canonical("/proc/self/exe");
  {
    std::ofstream tool(root / "tools" / "claude");
    // The script replaces itself with this binary in --emit mode, writing the requested number of
    // lines.
    tool << "#!/bin/sh\nexec '" << self.string() << "' --emit " << lines << "\n";
  }
  ::chmod((root / "tools" / "claude").c_str(), 0755);
  // The tools folder comes first, so its script is found before any other program of that name.
  std::string path = (root / "tools").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  ::setenv("PATH", path.c_str(), 1);
  // The cache is refreshed after PATH changes, so agent_run sees the script.
  velk::refresh_path_cache();

  std::printf("agent runner: %ld lines of ~200 bytes per run, %d runs\n", lines, rounds);
  std::vector<double> rates, firsts;
  bool all_ok = true;
  for (int r = 0; r < rounds; ++r) {
    auto sink = std::make_shared<Sink>();
    auto* app = new velk::App;  // the run's threads may outlive this loop by a moment
    app->identifier = "com.velk-editor.app";
    app->emit = [sink](std::string_view, std::string payload) { sink->on_event(payload); };

    auto start = Clock::now();
    auto id = velk::agent_run(*app, app->agents, (root / "work").string(), "claude", "go", std::nullopt, std::nullopt);
    if (!id) {
      std::fprintf(stderr, "agent_run failed: %s\n", id.error().c_str());
      return 1;
    }
    std::unique_lock g(sink->lock);
    sink->done_cv.wait(g, [&] { return sink->done; });
    auto end = Clock::now();
    // A run passes only with the exact line count, in order, and exit text "0".
    bool ok = sink->count == lines && sink->in_order && sink->exit_text == "0";
    all_ok = all_ok && ok;
    // The rate counts lines over the time from just before agent_run to the exit event.
    double rate = sink->count / (std::chrono::duration<double>(end - start).count());
    rates.push_back(rate);
    firsts.push_back(ms(sink->first - start));
    std::printf("  run %d: %ld lines in %.1f ms = %.0f lines/s; first event %.2f ms after agent_run; exit %s; %s\n",
                r + 1, sink->count, ms(end - start), rate, ms(sink->first - start), sink->exit_text.c_str(),
                ok ? "none lost, in order" : "LINES LOST OR OUT OF ORDER");
  }
  std::sort(rates.begin(), rates.end());
  std::sort(firsts.begin(), firsts.end());
  // Medians come from the sorted values, and MB/s takes each line as 200 bytes: 500000 lines/s
  // shows as 100.0 MB/s.
  std::printf("median: %.0f lines/s (%.1f MB/s of line text), first event after %.2f ms\n", rates[rates.size() / 2],
              rates[rates.size() / 2] * 200 / 1e6, firsts[firsts.size() / 2]);
  std::error_code ec;
  fs::remove_all(root, ec);
  return all_ok ? 0 : 1;
}
