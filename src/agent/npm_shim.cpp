#include "agent/npm_shim.hpp"

#include <fstream>
#include <span>
#include <system_error>

#include "agent/agent_texts.hpp"
#include "lib/unicode_text.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// The shims' lines as compared: trimmed, runs of blanks as one, letters in lower case (the
// interpreter reads commands and variable names without regard to case), blank lines left out.
// "{script}" stands for the script's path as quoted, "{node_path}" for the folders put in front of
// NODE_PATH. Each form names the shim's folder the way its writer does: "%dp0%" set from "%~dp0"
// in a subroutine, or "%~dp0" itself.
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
    "endlocal & goto #_undefined_# 2>nul || title %comspec% & \"%_prog%\" \"{script}\" %*",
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
    "\"%_prog%\" \"{script}\" %*",
    "endlocal",
    "exit /b %errorlevel%",
    ":find_dp0",
    "set dp0=%~dp0",
    "exit /b",
};
// npm 6's writer, between the oldest form and npm 7's: the program chosen in a variable, the
// shim's folder still named "%~dp0".
constexpr std::string_view kProgVariableShim[] = {
    "@setlocal",
    "@if exist \"%~dp0\\node.exe\" (",
    "@set \"_prog=%~dp0\\node.exe\"",
    ") else (",
    "@set \"_prog=node\"",
    "@set pathext=%pathext:;.js;=;%",
    ")",
    "\"%_prog%\" \"{script}\" %*",
    "@endlocal",
};
constexpr std::string_view kOldShim[] = {
    "@if exist \"%~dp0\\node.exe\" (",
    "\"%~dp0\\node.exe\" \"{script}\" %*",
    ") else (",
    "@setlocal",
    "@set pathext=%pathext:;.js;=;%",
    "node \"{script}\" %*",
    ")",
};
// pnpm's writer, which names a script on another drive by its absolute path.
constexpr std::string_view kPnpmShim[] = {
    "@setlocal",
    "@if exist \"%~dp0\\node.exe\" (",  // the node.exe beside the shim first
    "\"%~dp0\\node.exe\" \"{script}\" %*",
    ") else (",
    "@set pathext=%pathext:;.js;=;%",
    "node \"{script}\" %*",
    ")",
};
// Its earlier form, which put folders of its store in front of NODE_PATH.
constexpr std::string_view kPnpmNodePathShim[] = {
    "@setlocal",
    "@if not defined node_path (",
    "@set \"node_path={node_path}\"",
    ") else (",
    "@set \"node_path={node_path};%node_path%\"",
    ")",
    "@if exist \"%~dp0\\node.exe\" (",
    "\"%~dp0\\node.exe\" \"{script}\" %*",
    ") else (",
    "@set pathext=%pathext:;.js;=;%",
    "node \"{script}\" %*",
    ")",
};

struct ShimForm {
  std::span<const std::string_view> lines;
  std::string_view folder;  // how its lines name the shim's folder
};
constexpr ShimForm kShimForms[] = {
    {kCurrentShim, "%dp0%"}, {kSetlocalShim, "%dp0%"}, {kProgVariableShim, "%~dp0"},
    {kOldShim, "%~dp0"},     {kPnpmShim, "%~dp0"},     {kPnpmNodePathShim, "%~dp0"},
};

constexpr std::string_view kScript = "{script}";
constexpr std::string_view kNodePath = "{node_path}";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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

// Text the interpreter passes on as written: inside quotes, nothing it expands.
bool plain_text(std::string_view s) {
  if (s.empty() || !is_valid_utf8(s)) return false;
  for (char c : s)
    if (c == '"' || c == '%' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:\..." or "\\server\...": a path that means the same from any folder.
bool absolute_text(std::string_view s) {
  return (s.size() >= 3 && is_letter(s[0]) && s[1] == ':' && s[2] == '\\') || s.starts_with("\\\\");
}

// The script a quoted argument names: after the shim's folder, or absolute. A ":" anywhere but
// after an absolute path's drive letter (a drive's current folder, a file's stream) is not taken.
std::optional<std::string> script_of(std::string_view quoted, std::string_view folder) {
  std::string_view rest = quoted;
  bool beside =
      rest.size() > folder.size() && same_lower(rest.substr(0, folder.size()), folder) && rest[folder.size()] == '\\';
  if (beside) rest.remove_prefix(folder.size() + 1);
  bool absolute = absolute_text(rest);
  if ((!beside && !absolute) || !plain_text(rest)) return std::nullopt;
  if (rest.find(':', absolute ? 2 : 0) != std::string_view::npos) return std::nullopt;
  return std::string(rest);
}

// The shim's contents when `lines` are `form` line for line; each placeholder must stand for the
// same text wherever it appears.
std::optional<NodeShim> match(const std::vector<std::string>& lines, const ShimForm& form) {
  if (lines.size() != form.lines.size()) return std::nullopt;
  std::optional<std::string> script, node_path;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i], pattern = form.lines[i];
    std::string_view name = kScript;
    std::size_t at = pattern.find(name);
    if (at == std::string_view::npos) at = pattern.find(name = kNodePath);
    if (at == std::string_view::npos) {
      if (!same_lower(line, pattern)) return std::nullopt;
      continue;
    }
    std::string_view head = pattern.substr(0, at), tail = pattern.substr(at + name.size());
    if (line.size() <= head.size() + tail.size() || !same_lower(line.substr(0, head.size()), head) ||
        !same_lower(line.substr(line.size() - tail.size()), tail))
      return std::nullopt;
    std::string_view found = line.substr(head.size(), line.size() - head.size() - tail.size());
    std::optional<std::string> value;
    if (name == kScript)
      value = script_of(found, form.folder);
    else if (plain_text(found))
      value = std::string(found);
    std::optional<std::string>& slot = name == kScript ? script : node_path;
    if (!value || (slot && *slot != *value)) return std::nullopt;
    slot = std::move(value);
  }
  if (!script) return std::nullopt;
  return NodeShim{std::move(*script), std::move(node_path)};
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

// The script's path, one under the shim's folder with its "\" separators read as the system's.
// An absolute one is taken whole: joined piece by piece, "C:" would be a drive's current folder.
fs::path script_path(const fs::path& folder, std::string_view script) {
  if (absolute_text(script)) return to_path(script).lexically_normal();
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

std::optional<NodeShim> read_node_shim(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string> lines = shim_lines(text);
  for (const ShimForm& form : kShimForms)
    if (auto shim = match(lines, form)) return shim;
  return std::nullopt;
}

std::expected<ToolStart, std::string> tool_start(const fs::path& bin, const std::vector<fs::path>& search,
                                                 const std::optional<std::string>& inherited_node_path) {
  ToolStart as_is{bin, {}, {}};
  if (!is_cmd(bin)) return as_is;
  auto text = read_small(bin);
  auto shim = text ? read_node_shim(*text) : std::nullopt;
  if (!shim) return as_is;
  fs::path folder = bin.parent_path();
  std::optional<fs::path> node;
  if (is_file(folder / "node.exe")) node = folder / "node.exe";
  for (const fs::path& f : search) {
    if (node) break;
    // A relative folder would be looked up from the workspace the tool runs in.
    if (f.is_absolute() && is_file(f / "node.exe")) node = f / "node.exe";
  }
  if (!node) return std::unexpected(std::string(agent_text::kNoNode));
  ToolStart start{*node, {path_text(script_path(folder, shim->script))}, {}};
  if (shim->node_path) {
    // As the shim's own "if not defined": an empty value counts as none.
    bool inherited = inherited_node_path && !inherited_node_path->empty();
    start.env_set.emplace_back("NODE_PATH",
                               inherited ? *shim->node_path + ";" + *inherited_node_path : *shim->node_path);
  }
  return start;
}

}  // namespace velk
