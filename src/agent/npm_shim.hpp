#pragma once
// npm installs a command-line tool on Windows as a batch file that runs `node` with the package's
// script. Run through the command interpreter, that bare `node` is looked for in the working
// folder first, which for an agent is the workspace. Recognising the shim lets the tool start
// with a node program chosen here instead.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// The script an npm command shim runs, as written after the shim's own folder (for example
// "node_modules\pkg\cli.js"), when `text` is one of the shims npm writes for a node script; none
// for any other batch file (another program, extra settings, a script path the interpreter would
// expand).
std::optional<std::string> npm_shim_script(std::string_view text);

struct ToolStart {
  std::filesystem::path program;
  std::vector<std::string> leading_args;  // UTF-8, before the tool's own arguments
};

// How to start a located tool. An npm shim becomes its script run by the node.exe beside the shim
// (as the shim itself prefers) or else the first node.exe in an absolute folder of `search`; any
// other tool, or a shim without such a node, is started as it is.
ToolStart tool_start(const std::filesystem::path& bin, const std::vector<std::filesystem::path>& search);

}  // namespace velk
