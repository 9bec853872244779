#include "agent/npm_shim.hpp"

#include <fstream>
#include <span>
#include <system_error>

#include "lib/unicode_text.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The shims' lines as compared: trimmed, runs of blanks as one, letters in lower case (the
// interpreter reads commands and variable names without regard to case), blank lines left out.
// "{script}" stands for the script's path. Three generations of npm's writer are known.
constexpr std::string_view kCurrentShim[] = {
    "@echo off",
    "goto start",
    ":find_dp0",
    "set dp0=%~dp0",
    "exit /b",
    ":start",
    "setlocal",
    "call :find_dp0",
    "if exist \"%dp0%\\node.exe\" (",
    "set \"_prog=%dp0%\\node.exe\"",
    ") else (",
    "set \"_prog=node\"",
    "set pathext=%pathext:;.js;=;%",
    ")",
    "endlocal & goto #_undefined_# 2>nul || title %comspec% & \"%_prog%\" \"%dp0%\\{script}\" %*",
};
constexpr std::string_view kSetlocalShim[] = {
    "@echo off",
    "setlocal",
    "call :find_dp0",
    "if exist \"%dp0%\\node.exe\" (",
    "set \"_prog=%dp0%\\node.exe\"",
    ") else (",
    "set \"_prog=node\"",
    "set pathext=%pathext:;.js;=;%",
    ")",
    "\"%_prog%\" \"%dp0%\\{script}\" %*",
    "endlocal",
    "exit /b %errorlevel%",
    ":find_dp0",
    "set dp0=%~dp0",
    "exit /b",
};
constexpr std::string_view kOldShim[] = {
    "@if exist \"%~dp0\\node.exe\" (",
    "\"%~dp0\\node.exe\" \"%~dp0\\{script}\" %*",
    ") else (",
    "@setlocal",
    "@set pathext=%pathext:;.js;=;%",
    "node \"%~dp0\\{script}\" %*",
    ")",
};

constexpr std::string_view kScript = "{script}";
constexpr std::size_t kLargestShim = 64 * 1024;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Lines trimmed with inner runs of blanks made one, case kept; blank lines left out.
std::vector<std::string> shim_lines(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  auto flush = [&] {
    while (!line.empty() && is_blank(line.back())) line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      flush();
    } else if (is_blank(c)) {
      if (!line.empty() && !is_blank(line.back())) line += ' ';
    } else {
      line += c;
    }
  }
  flush();
  return out;
}

bool same_lower(std::string_view line, std::string_view pattern) {
  if (line.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < line.size(); ++i)
    if (lower(line[i]) != pattern[i]) return false;
  return true;
}

// A script path the interpreter passes on as written: inside quotes, nothing it expands.
bool plain_script(std::string_view s) {
  if (s.empty() || !is_valid_utf8(s)) return false;
  for (char c : s)
    if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The script when `lines` are `shim` line for line; every "{script}" must stand for the same path.
std::optional<std::string> match(const std::vector<std::string>& lines, std::span<const std::string_view> shim) {
  if (lines.size() != shim.size()) return std::nullopt;
  std::optional<std::string> script;
  for (std::size_t i = 0; i < shim.size(); ++i) {
    std::string_view line = lines[i], pattern = shim[i];
    std::size_t at = pattern.find(kScript);
    if (at == std::string_view::npos) {
      if (!same_lower(line, pattern)) return std::nullopt;
      continue;
    }
    std::string_view head = pattern.substr(0, at), tail = pattern.substr(at + kScript.size());
    if (line.size() <= head.size() + tail.size() || !same_lower(line.substr(0, head.size()), head) ||
        !same_lower(line.substr(line.size() - tail.size()), tail))
      return std::nullopt;
    std::string found(line.substr(head.size(), line.size() - head.size() - tail.size()));
    if (!plain_script(found) || (script && *script != found)) return std::nullopt;
    script = std::move(found);
  }
  return script;
}

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool is_cmd(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext.size() == 4 && same_lower(ext, ".cmd");
}

std::optional<std::string> read_small(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  text.resize(kLargestShim + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kLargestShim) return std::nullopt;
  return text;
}

// The script's path under the shim's folder, its "\" separators read as the system's.
fs::path script_path(const fs::path& folder, std::string_view script) {
  fs::path out = folder;
  std::size_t start = 0;
  while (start <= script.size()) {
    std::size_t end = script.find('\\', start);
    if (end == std::string_view::npos) end = script.size();
    if (end > start) out /= to_path(script.substr(start, end - start));
    start = end + 1;
  }
  return out.lexically_normal();
}

}  // namespace

std::optional<std::string> npm_shim_script(std::string_view text) {
  std::vector<std::string> lines = shim_lines(text);
  if (auto s = match(lines, kCurrentShim)) return s;
  if (auto s = match(lines, kSetlocalShim)) return s;
  return match(lines, kOldShim);
}

ToolStart tool_start(const fs::path& bin, const std::vector<fs::path>& search) {
  ToolStart as_is{bin, {}};
  if (!is_cmd(bin)) return as_is;
  auto text = read_small(bin);
  auto script = text ? npm_shim_script(*text) : std::nullopt;
  if (!script) return as_is;
  fs::path folder = bin.parent_path();
  std::optional<fs::path> node;
  if (is_file(folder / "node.exe")) node = folder / "node.exe";
  for (const fs::path& f : search) {
    if (node) break;
    // A relative folder would be looked up from the workspace the tool runs in.
    if (f.is_absolute() && is_file(f / "node.exe")) node = f / "node.exe";
  }
  if (!node) return as_is;
  return ToolStart{*node, {path_text(script_path(folder, *script))}};
}

}  // namespace velk
