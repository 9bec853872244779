#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "agent/npm_shim.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using velk::test::write_text;

// What npm's shim writer produces for a node script, newest first.
const std::string kCurrent =
    "@ECHO off\r\nGOTO start\r\n:find_dp0\r\nSET dp0=%~dp0\r\nEXIT /b\r\n:start\r\nSETLOCAL\r\nCALL :find_dp0\r\n\r\n"
    "IF EXIST \"%dp0%\\node.exe\" (\r\n  SET \"_prog=%dp0%\\node.exe\"\r\n) ELSE (\r\n  SET \"_prog=node\"\r\n"
    "  SET PATHEXT=%PATHEXT:;.JS;=;%\r\n)\r\n\r\n"
    "endLocal & goto #_undefined_# 2>NUL || title %COMSPEC% & \"%_prog%\"  "
    "\"%dp0%\\node_modules\\@anthropic-ai\\claude-code\\cli.js\" %*\r\n";
const std::string kSetlocal =
    "@ECHO off\r\nSETLOCAL\r\nCALL :find_dp0\r\n\r\nIF EXIST \"%dp0%\\node.exe\" (\r\n"
    "  SET \"_prog=%dp0%\\node.exe\"\r\n) ELSE (\r\n  SET \"_prog=node\"\r\n  SET "
    "PATHEXT=%PATHEXT:;.JS;=;%\r\n)\r\n\r\n"
    "\"%_prog%\"  \"%dp0%\\node_modules\\@openai\\codex\\bin\\codex.js\" %*\r\nENDLOCAL\r\nEXIT /b %errorlevel%\r\n"
    ":find_dp0\r\nSET dp0=%~dp0\r\nEXIT /b\r\n";
const std::string kOld =
    "@IF EXIST \"%~dp0\\node.exe\" (\r\n  \"%~dp0\\node.exe\"  \"%~dp0\\..\\lib\\node_modules\\x\\cli.js\" %*\r\n"
    ") ELSE (\r\n  @SETLOCAL\r\n  @SET PATHEXT=%PATHEXT:;.JS;=;%\r\n  node  "
    "\"%~dp0\\..\\lib\\node_modules\\x\\cli.js\" %*\r\n)";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string lf_only(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(NpmShim, RecognisesOnlyTheShimsNpmWritesForANodeScript) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> script;
  };
  const Case cases[] = {
      {"current", kCurrent, "node_modules\\@anthropic-ai\\claude-code\\cli.js"},
      {"current, line feeds only", lf_only(kCurrent), "node_modules\\@anthropic-ai\\claude-code\\cli.js"},
      {"earlier, ending with exit", kSetlocal, "node_modules\\@openai\\codex\\bin\\codex.js"},
      {"oldest", kOld, "..\\lib\\node_modules\\x\\cli.js"},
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
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(velk::npm_shim_script(c.text), c.script) << c.what;
}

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
  std::string claude_script = velk::test::utf8(shims / "node_modules" / "@anthropic-ai" / "claude-code" / "cli.js");
};

TEST_F(ToolStartTest, AnNpmShimRunsItsScriptWithTheNodeOnTheSearchPath) {
  write_text(shims / "claude.cmd", kCurrent);
  velk::ToolStart start = velk::tool_start(shims / "claude.cmd", search);
  EXPECT_EQ(start.program, on_path / "node.exe");
  EXPECT_EQ(start.leading_args, std::vector<std::string>{claude_script});

  // The shim's own choice first: a node.exe beside it.
  write_text(shims / "node.exe", "beside");
  start = velk::tool_start(shims / "claude.cmd", search);
  EXPECT_EQ(start.program, shims / "node.exe");
  EXPECT_EQ(start.leading_args, std::vector<std::string>{claude_script});

  // The oldest form, with an upper-case extension and a script above the shim's folder.
  write_text(shims / "x.CMD", kOld);
  start = velk::tool_start(shims / "x.CMD", search);
  EXPECT_EQ(start.leading_args,
            std::vector<std::string>{velk::test::utf8(root.path() / "lib" / "node_modules" / "x" / "cli.js")});
}

TEST_F(ToolStartTest, EverythingElseStartsAsItIs) {
  write_text(shims / "claude.cmd", kCurrent);
  write_text(shims / "codex.cmd", "@echo off\r\n\"C:\\tools\\codex.exe\" %*\r\n");
  write_text(shims / "claude.exe", kCurrent);
  struct Case {
    const char* what;
    fs::path bin;
    std::vector<fs::path> search;
  };
  const Case cases[] = {
      {"no absolute folder with a node", shims / "claude.cmd", {search[0]}},
      {"not a shim", shims / "codex.cmd", search},
      {"not a batch file", shims / "claude.exe", search},
      {"not there", shims / "gone.cmd", search},
  };
  for (const Case& c : cases) {
    velk::ToolStart start = velk::tool_start(c.bin, c.search);
    EXPECT_EQ(start.program, c.bin) << c.what;
    EXPECT_TRUE(start.leading_args.empty()) << c.what;
  }
}

}  // namespace
