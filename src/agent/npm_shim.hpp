#pragma once
// npm and pnpm install a command-line tool on Windows as a batch file that runs `node` with the
// package's script. Run through the command interpreter, that bare `node` is looked for in the
// working folder first, which for an agent is the workspace. Recognising the shim lets the tool
// start with a node program chosen here instead.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velk {

struct NodeShim {
  // The script's path: as written after the shim's own folder (for example
  // "node_modules\pkg\cli.js"), or absolute ("C:\elsewhere\cli.js", "\\server\share\cli.js") when
  // the shim names it so.
  std::string script;
  // The folders the shim puts at the front of NODE_PATH, as written (";"-separated); none when it
  // leaves NODE_PATH alone.
  std::optional<std::string> node_path;
  bool operator==(const NodeShim&) const = default;
};

// What `text` runs when it is one of the shims npm or pnpm write for a node script (a UTF-8
// byte-order mark in front is passed over); none for any other batch file (another program,
// extra settings, a script path the interpreter would expand or that hangs on a drive's current
// folder).
std::optional<NodeShim> read_node_shim(std::string_view text);

struct ToolStart {
  std::filesystem::path program;
  std::vector<std::string> leading_args;                     // UTF-8, before the tool's own arguments
  std::vector<std::pair<std::string, std::string>> env_set;  // what the shim would have set
};

// How to start a located tool. A node shim becomes its script run by the node.exe beside the shim
// (as the shim itself prefers) or else the first node.exe in an absolute folder of `search`, with
// the NODE_PATH the shim would give it (`inherited` is the NODE_PATH the tool would otherwise
// get); any other tool is started as it is. A shim without such a node is an error (the text says
// why): through the command interpreter its bare `node` could only come from the workspace.
std::expected<ToolStart, std::string> tool_start(const std::filesystem::path& bin,
                                                 const std::vector<std::filesystem::path>& search,
                                                 const std::optional<std::string>& inherited_node_path);

}  // namespace velk
