/*
 * Tests how the agent recognises the Windows batch shims that npm and pnpm write for a node
 * script, and how it turns one into a direct start of node. read_node_shim parses shim text into a
 * NodeShim, holding the script path and any NODE_PATH folders, or returns nullopt. It accepts only
 * the known layouts, with or without one byte-order mark and with CRLF or LF line ends. tool_start
 * takes a shim path, a search path for node.exe and the inherited NODE_PATH, and returns the
 * program, the leading arguments and the variables to set. The fixture lays out folders in a
 * temporary directory so node.exe is found on disk.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agent/agent_texts.hpp"
#include "agent/npm_shim.hpp"
#include "node_shims.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using velk::test::write_text;

using velk::test::kNpmFolder;
using velk::test::kPnpmFolder;

// One shim text per writer layout, built once and shared by all tests. npm 7 and later spell the
// shim's folder %dp0%\, while older npm and pnpm spell it %~dp0\.
const std::string kCurrent =
    velk::test::npm_current_shim(kNpmFolder + "node_modules\\@anthropic-ai\\claude-code\\cli.js");
const std::string kSetlocal = velk::test::npm_setlocal_shim(kNpmFolder + "node_modules\\@openai\\codex\\bin\\codex.js");
const std::string kProg = velk::test::npm6_prog_shim(kPnpmFolder + "node_modules\\@anthropic-ai\\claude-code\\cli.js");
const std::string kOld = velk::test::npm6_shim(kPnpmFolder + "..\\lib\\node_modules\\x\\cli.js");
const std::string kPnpm = velk::test::pnpm_shim(kPnpmFolder + "global\\5\\node_modules\\x\\cli.js");
const std::string kPnpmNodePath = velk::test::pnpm_node_path_shim(kPnpmFolder + "global\\5\\node_modules\\x\\cli.js",
                                                                  "C:\\p\\.pnpm\\node_modules;C:\\p\\lib");
const std::string kBom = velk::test::kByteOrderMark;

// Replaces the first occurrence of from. EXPECT_NE fails the test if the text lacks it, so a case
// cannot quietly stay equal to the unchanged shim.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Removes every carriage return, turning CRLF line ends into LF.
std::string lf_only(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(NpmShim, RecognisesOnlyTheShimsNpmAndPnpmWriteForANodeScript) {
  using velk::NodeShim;
  const std::string claude = "node_modules\\@anthropic-ai\\claude-code\\cli.js";
  const std::string pnpm_script = "global\\5\\node_modules\\x\\cli.js";
  const std::string node_path = "C:\\p\\.pnpm\\node_modules;C:\\p\\lib";
  struct Case {
    const char* what;
    std::string text;
    std::optional<NodeShim> shim;
  };
  const Case cases[] = {
      {"current", kCurrent, NodeShim{claude, {}}},
      {"current, line feeds only", lf_only(kCurrent), NodeShim{claude, {}}},
      {"current, byte-order mark", kBom + kCurrent, NodeShim{claude, {}}},
      {"earlier, ending with exit", kSetlocal, NodeShim{"node_modules\\@openai\\codex\\bin\\codex.js", {}}},
      {"npm 6", kProg, NodeShim{claude, {}}},
      {"npm 6, line feeds only", lf_only(kProg), NodeShim{claude, {}}},
      {"npm 6, byte-order mark", kBom + kProg, NodeShim{claude, {}}},
      {"npm 6, byte-order mark and line feeds only", kBom + lf_only(kProg), NodeShim{claude, {}}},
      {"npm 6, npm 7's name for the folder", replaced(kProg, "%~dp0\\node_modules", "%dp0%\\node_modules"),
       std::nullopt},
      {"npm 6, a command after the run", kProg + "del /q *\r\n", std::nullopt},
      {"npm 6, another program chosen", replaced(kProg, "_prog=node\"", "_prog=C:\\x\\sh\""), std::nullopt},
      {"oldest", kOld, NodeShim{"..\\lib\\node_modules\\x\\cli.js", {}}},
      {"oldest, byte-order mark", kBom + kOld, NodeShim{"..\\lib\\node_modules\\x\\cli.js", {}}},
      {"pnpm", kPnpm, NodeShim{pnpm_script, {}}},
      {"pnpm, byte-order mark", kBom + kPnpm, NodeShim{pnpm_script, {}}},
      {"pnpm with NODE_PATH", kPnpmNodePath, NodeShim{pnpm_script, node_path}},
      {"pnpm with NODE_PATH, byte-order mark", kBom + kPnpmNodePath, NodeShim{pnpm_script, node_path}},
      // pnpm names a script on another drive by its absolute path; npm puts it after the folder.
      {"pnpm, absolute script", velk::test::pnpm_shim("D:\\global\\x\\cli.js"), NodeShim{"D:\\global\\x\\cli.js", {}}},
      {"pnpm, network script", velk::test::pnpm_shim("\\\\srv\\x\\cli.js"), NodeShim{"\\\\srv\\x\\cli.js", {}}},
      {"current, absolute script", replaced(kCurrent, "%dp0%\\node_modules", "%dp0%\\C:\\elsewhere"),
       NodeShim{"C:\\elsewhere\\@anthropic-ai\\claude-code\\cli.js", {}}},
      {"a drive's current folder", replaced(kCurrent, "%dp0%\\node_modules", "C:node_modules"), std::nullopt},
      {"a drive's current folder after the shim's", replaced(kCurrent, "%dp0%\\node_modules", "%dp0%\\C:node_modules"),
       std::nullopt},
      {"a relative script without the shim's folder", replaced(kCurrent, "%dp0%\\node_modules", "node_modules"),
       std::nullopt},
      {"the other form's folder", velk::test::pnpm_shim(kNpmFolder + "x\\cli.js"), std::nullopt},
      {"pnpm, two different NODE_PATHs", replaced(kPnpmNodePath, "lib;%NODE_PATH%", "other;%NODE_PATH%"), std::nullopt},
      {"pnpm, NODE_PATH the interpreter expands",
       replaced(replaced(kPnpmNodePath, "C:\\p", "%TEMP%"), "C:\\p", "%TEMP%"), std::nullopt},
      {"oldest, two different scripts", replaced(kOld, "x\\cli.js\" %*\r\n)", "y\\cli.js\" %*\r\n)"), std::nullopt},
      {"a batch file of its own", "@echo off\r\n\"C:\\tools\\tool.exe\" echo %*\r\nexit /b %errorlevel%\r\n",
       std::nullopt},
      {"another interpreter", replaced(replaced(kCurrent, "_prog=node\"", "_prog=sh\""), "node.exe", "sh.exe"),
       std::nullopt},
      {"a variable set first", replaced(kCurrent, "CALL :find_dp0\r\n", "CALL :find_dp0\r\n@SET NODE_OPTIONS=--x\r\n"),
       std::nullopt},
      {"a script path the interpreter expands", replaced(kCurrent, "node_modules", "%USERPROFILE%"), std::nullopt},
      {"a command after the run", kCurrent + "del /q *\r\n", std::nullopt},
      {"arguments before the script", replaced(kCurrent, "\"%_prog%\"  ", "\"%_prog%\" --harmony "), std::nullopt},
      {"a byte-order mark twice", kBom + kBom + kPnpm, std::nullopt},
      {"empty", "", std::nullopt},
  };
  // NodeShim is compared by value, and every refused text must yield nullopt.
  for (const Case& c : cases) EXPECT_EQ(velk::read_node_shim(c.text), c.shim) << c.what;
}

// Creates npm for the shims, nodejs holding a node.exe, and here holding another node.exe. The
// search path names here relative to the current folder, then nodejs. The tests show the relative
// entry is passed over and node comes from nodejs. Members are declared in dependency order, root
// first, and the constructor body runs after all of them are set.
class ToolStartTest : public ::testing::Test {
 protected:
  ToolStartTest() {
    for (const fs::path& d : {shims, on_path, relative_path_folder}) fs::create_directories(d);
    write_text(on_path / "node.exe", "node");
    write_text(relative_path_folder / "node.exe", "a node in a folder named relative to here");
  }
  velk::test::TempDir root;
  fs::path shims = root.path() / "npm";
  fs::path on_path = root.path() / "nodejs";
  fs::path relative_path_folder = root.path() / "here";
  // A relative entry names a folder from wherever the tool runs, the workspace included.
  std::vector<fs::path> search{fs::relative(relative_path_folder, fs::current_path()), on_path};
  // The absolute UTF-8 path the current shim's script resolves to, once the shim's folder stands
  // in for %dp0%\.
  std::string claude_script = velk::test::utf8(shims / "node_modules" / "@anthropic-ai" / "claude-code" / "cli.js");
};

// For each layout, with and without a byte-order mark, tool_start makes the script absolute
// against the shim's folder. The ..\lib path of the oldest npm form collapses to root/lib, as
// old_script shows. The program is nodejs\node.exe, because no node.exe stands beside the shim yet
// and the relative entry is skipped.
TEST_F(ToolStartTest, ANodeShimRunsItsScriptWithTheNodeOnTheSearchPath) {
  const std::string pnpm_script = velk::test::utf8(shims / "global" / "5" / "node_modules" / "x" / "cli.js");
  const std::string old_script = velk::test::utf8(root.path() / "lib" / "node_modules" / "x" / "cli.js");
  struct Case {
    const char* what;
    std::string text;
    std::string script;
  };
  const Case cases[] = {
      {"npm, current", kCurrent, claude_script},
      {"npm, earlier", kSetlocal, velk::test::utf8(shims / "node_modules" / "@openai" / "codex" / "bin" / "codex.js")},
      {"npm 6", kProg, claude_script},
      {"npm, oldest", kOld, old_script},
      {"pnpm", kPnpm, pnpm_script},
      {"pnpm with NODE_PATH", kPnpmNodePath, pnpm_script},
  };
  for (const Case& c : cases) {
    for (const std::string& mark : {std::string(), kBom}) {
      // The same shim file is overwritten for each case.
      write_text(shims / "claude.cmd", mark + c.text);
      auto start = velk::tool_start(shims / "claude.cmd", search, std::nullopt);
      ASSERT_TRUE(start) << c.what << ": " << start.error();
      EXPECT_EQ(start->program, on_path / "node.exe") << c.what << (mark.empty() ? "" : ", byte-order mark");
      EXPECT_EQ(start->leading_args, std::vector<std::string>{c.script}) << c.what;
    }
  }

  // The shim's own choice first: a node.exe beside it.
  write_text(shims / "node.exe", "beside");
  // With node.exe now beside the shim, the shim's own IF EXIST branch is taken, and that node wins
  // over the search path.
  write_text(shims / "claude.cmd", kCurrent);
  auto start = velk::tool_start(shims / "claude.cmd", search, std::nullopt);
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->program, shims / "node.exe");
  EXPECT_EQ(start->leading_args, std::vector<std::string>{claude_script});

  // An upper-case extension.
  write_text(shims / "x.CMD", kOld);
  // The .cmd extension is matched without regard to case.
  start = velk::tool_start(shims / "x.CMD", search, std::nullopt);
  ASSERT_TRUE(start) << start.error();
  EXPECT_EQ(start->leading_args, std::vector<std::string>{old_script});
}

// Joined piece by piece onto the shim's folder, "C:" would stand for drive C's current folder.
TEST_F(ToolStartTest, AnAbsoluteScriptStaysAbsolute) {
  for (const std::string& text : {velk::test::npm_current_shim(kNpmFolder + "C:\\elsewhere\\cli.js"),
                                  velk::test::pnpm_shim("C:\\elsewhere\\cli.js")}) {
    write_text(shims / "claude.cmd", text);
    auto start = velk::tool_start(shims / "claude.cmd", search, std::nullopt);
    ASSERT_TRUE(start) << start.error();
    EXPECT_EQ(start->leading_args, std::vector<std::string>{"C:\\elsewhere\\cli.js"});
  }
}

// The NODE_PATH the shim would have set: its folders first, then whatever the tool inherits.
TEST_F(ToolStartTest, APnpmShimGivesTheNodePathItWouldHaveSet) {
  // own holds the folders the shim names. An absent or empty inherited value gives just those
  // folders; a non-empty one is appended after a semicolon.
  write_text(shims / "claude.cmd", kPnpmNodePath);
  const std::string own = "C:\\p\\.pnpm\\node_modules;C:\\p\\lib";
  using Env = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::optional<std::string> inherited;
    Env env;
  };
  const Case cases[] = {
      {std::nullopt, Env{{"NODE_PATH", own}}},
      {"", Env{{"NODE_PATH", own}}},
      {"D:\\mine", Env{{"NODE_PATH", own + ";D:\\mine"}}},
  };
  for (const Case& c : cases) {
    auto start = velk::tool_start(shims / "claude.cmd", search, c.inherited);
    ASSERT_TRUE(start) << start.error();
    EXPECT_EQ(start->env_set, c.env) << c.inherited.value_or("(none)");
  }
  // A pnpm shim without NODE_PATH sets no variable, even when one is inherited.
  write_text(shims / "claude.cmd", kPnpm);
  auto start = velk::tool_start(shims / "claude.cmd", search, "D:\\mine");
  ASSERT_TRUE(start) << start.error();
  EXPECT_TRUE(start->env_set.empty());
}

// A batch file that is not a known shim, a non-batch file holding shim text and a missing file all
// come back as the path itself, with no arguments and no variables. A missing file is not an error
// here.
TEST_F(ToolStartTest, EverythingElseStartsAsItIs) {
  write_text(shims / "codex.cmd", "@echo off\r\n\"C:\\tools\\codex.exe\" %*\r\n");
  write_text(shims / "claude.exe", kCurrent);
  struct Case {
    const char* what;
    fs::path bin;
  };
  const Case cases[] = {
      {"not a shim", shims / "codex.cmd"},
      {"not a batch file", shims / "claude.exe"},
      {"not there", shims / "gone.cmd"},
  };
  for (const Case& c : cases) {
    auto start = velk::tool_start(c.bin, search, "D:\\mine");
    ASSERT_TRUE(start) << c.what << ": " << start.error();
    EXPECT_EQ(start->program, c.bin) << c.what;
    EXPECT_TRUE(start->leading_args.empty()) << c.what;
    EXPECT_TRUE(start->env_set.empty()) << c.what;
  }
}

// Through the command interpreter the shim's bare `node` could then only be found from the
// workspace (its own folder, or a relative folder of the search path): it is not started at all.
TEST_F(ToolStartTest, AShimWithoutANodeIsNotStarted) {
  // Each fixture is fresh, so no node.exe stands beside the shim. With only the relative folder to
  // search, every layout is refused with kNoNode.
  for (const std::string& text : {kCurrent, kProg, kPnpm}) {
    write_text(shims / "claude.cmd", text);
    auto start = velk::tool_start(shims / "claude.cmd", {search[0]}, std::nullopt);
    ASSERT_FALSE(start);
    EXPECT_EQ(start.error(), velk::agent_text::kNoNode);
  }
}

}  // namespace
