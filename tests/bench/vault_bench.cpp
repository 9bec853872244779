// Times vault_load and vault_tree end to end through the dispatcher (JSON text out) on a
// generated workspace, beside the time of reading the same files' bytes alone.
#include "lib/json_text.hpp"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "vault/disk.hpp"

namespace fs = std::filesystem;

namespace {

// Defaults give 2,000 drafts of 5 KB and 300 images of 200 KB, about 10 MB and 60 MB. The command
// line can change counts, runs and keep, but the byte sizes are set only here.
struct Options {
  int drafts = 2000;
  int images = 300;
  size_t draft_bytes = 5 * 1024;
  size_t image_bytes = 200 * 1024;
  int runs = 15;
  std::string keep;        // generate the workspace here and leave it for the window benchmark
  bool load_only = false;  // time vault_load -> JSON text on an existing --keep folder, nothing else
};

// Parent folders are made first, so nested topic folders need no separate pass. Binary mode writes
// the random image bytes and the UTF-8 text unchanged.
void write_file(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Drafts spread over two levels of folders, images under images/ and a few folders.
std::vector<fs::path> generate(const fs::path& ws, const Options& o) {
  // The fixed seed makes every generation produce the same texts and image bytes, so runs compare
  // the same workspace.
  std::mt19937_64 rng(42);
  std::vector<fs::path> files;
  const std::string words[] = {"周报", "写作", "markdown", "段落", "the", "quick", "清单", "图片", "链接", "笔记"};
  for (int i = 0; i < o.drafts; ++i) {
    std::string text = fmt::format("# 草稿 {}\n\n", i);
    // A draft grows one word at a time until it reaches draft_bytes, so it overshoots by at most a
    // word and its separator. About one separator in twelve is a paragraph break.
    while (text.size() < o.draft_bytes) {
      text += words[rng() % std::size(words)];
      text += rng() % 12 == 0 ? "\n\n" : " ";
    }
    // Draft i goes to topic folder i % 20 and subfolder (i / 20) % 10; for example, draft 457
    // lands in 专题17/子02.
    fs::path p =
        ws / fmt::format("专题{:02}", i % 20) / fmt::format("子{:02}", (i / 20) % 10) / fmt::format("文章 {}.md", i);
    write_file(p, text);
    files.push_back(p);
  }
  for (int i = 0; i < o.images; ++i) {
    std::string bytes(o.image_bytes, '\0');
    // Each generator draw fills 8 bytes; the min trims the last chunk when the size is not a
    // multiple of 8.
    for (size_t k = 0; k < bytes.size(); k += 8) {
      std::uint64_t v = rng();
      std::copy_n(reinterpret_cast<const char*>(&v), std::min<size_t>(8, bytes.size() - k), bytes.data() + k);
    }
    // Images with i % 3 == 0 sit in a topic folder beside drafts, the others in images/; with 300
    // images that gives 100 and 200.
    fs::path p = i % 3 == 0 ? ws / fmt::format("专题{:02}", i % 20) / fmt::format("图{}.jpg", i)
                            : ws / "images" / fmt::format("img-{}.png", i);
    write_file(p, bytes);
    files.push_back(p);
  }
  return files;
}

// One untimed call comes first. `out_bytes` keeps the size returned by the last timed run, and
// index size/2 is the middle of an odd run count.
double median_ms(int runs, const std::function<size_t()>& f, size_t& out_bytes) {
  std::vector<double> times;
  f();  // warm the page cache and the allocator
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    out_bytes = f();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // Arguments are read as key-value pairs. --load-only has no value, so the --i makes the step
  // one; unknown keys are skipped with their value, and a key with nothing after it ends the
  // parsing.
  for (int i = 1; i < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--load-only") {
      o.load_only = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) break;
    int v = std::atoi(argv[i + 1]);
    if (k == "--drafts")
      o.drafts = v;
    else if (k == "--images")
      o.images = v;
    else if (k == "--runs")
      o.runs = v;
    else if (k == "--keep")
      o.keep = argv[i + 1];
  }

  // The random root holds the configuration folder and, without --keep, the workspace. Only the
  // root is removed at the end, so a --keep folder outside it stays.
  fs::path root = fs::temp_directory_path() / fmt::format("velk-bench-{}", std::random_device{}());
  fs::path ws = o.keep.empty() ? root / "ws" : fs::path(o.keep);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

  velk::App app;
  app.identifier = "com.velk-editor.app";
  velk::CallContext ctx{app, {}};
  // Both commands get the same arguments: the workspace as "dir".
  const nlohmann::json args = {{"dir", ws.string()}};
  size_t bytes = 0;
  // The window benchmark times the native side right beside each of its own runs, so that both
  // see the machine in the same state.
  if (o.load_only) {
    // Load-only mode generates nothing, so the --keep folder must already hold a workspace.
    double load = median_ms(
        o.runs,
        [&] { return velk::json_text(*velk::run_command(*velk::find_command("vault_load"), args, ctx)).size(); },
        bytes);
    std::printf("native_load_ms=%.3f\n", load);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
  }
  auto files = generate(ws, o);

  // Reads each generated file once per run; value() throws if a read fails. The summed size is the
  // on-disk total in the summary.
  double floor = median_ms(
      o.runs,
      [&] {
        size_t total = 0;
        for (const fs::path& p : files) total += velk::vault::read_file_bytes(p).value().size();
        return total;
      },
      bytes);
  size_t read_bytes = bytes;

  double load = median_ms(
      o.runs, [&] { return velk::json_text(*velk::run_command(*velk::find_command("vault_load"), args, ctx)).size(); },
      bytes);
  size_t load_bytes = bytes;

  // The same command without json_text, so the gap to `load` is the cost of dumping to text.
  double handler = median_ms(
      o.runs,
      [&] {
        auto r = velk::run_command(*velk::find_command("vault_load"), args, ctx);
        return r->size();
      },
      bytes);

  double tree = median_ms(
      o.runs, [&] { return velk::json_text(*velk::run_command(*velk::find_command("vault_tree"), args, ctx)).size(); },
      bytes);
  size_t tree_bytes = bytes;

  std::printf("workspace: %d drafts of ~%zu KB, %d images of ~%zu KB (%.1f MB on disk), median of %d runs\n", o.drafts,
              o.draft_bytes / 1024, o.images, o.image_bytes / 1024, read_bytes / 1e6, o.runs);
  std::printf("floor (read the files' bytes)      %8.1f ms\n", floor);
  std::printf("vault_load -> JSON text            %8.1f ms   %.2fx the floor   (%.1f MB of JSON)\n", load, load / floor,
              load_bytes / 1e6);
  std::printf("  of which the handler, no dump    %8.1f ms\n", handler);
  std::printf("vault_tree -> JSON text            %8.1f ms   (%.1f KB of JSON; aim: under 50 ms)\n", tree,
              tree_bytes / 1e3);
  std::printf("native_load_ms=%.3f\n", load);  // read by the window benchmark

  // Removal errors go into `ec` and are ignored.
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
