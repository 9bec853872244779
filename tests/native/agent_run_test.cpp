/*
 * Checks how agent runs are built, started, streamed and stopped: the command line each tool kind
 * gets, how run options are read from an object or a two-element array, and that bad options end
 * an agent_run call before its handler. The fixture writes small scripted tools into a temporary
 * folder put at the front of the search path. It runs them in a temporary workspace through
 * agent_run, with an app whose emitted events land in an EventLog. Results are read back from the
 * agent:event payloads by run id and stream, and each run is expected to end with one event on the
 * exit stream. Further tests cover refusals that leave the run counter alone, stopping a whole
 * process tree, exit texts, a large prompt the tool never reads, and pipes that stay with their
 * own run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <thread>

#include "agent/agent_texts.hpp"
#include "agent/run_opts.hpp"
#include "agent/runs.hpp"
#include "agent_test_support.hpp"
#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "node_shims.hpp"

using nlohmann::json;
using velk::RunOpts;
using velk::test::EventLog;
using velk::test::process_gone;
using velk::test::RecordedEvent;
using velk::test::stand_in;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Every claude command line starts with these; model, effort and resume follow in that order, and
// the last two items are what permission_args("claude") returns.
const Strings kClaudeBase = {"-p",
                             "--output-format",
                             "stream-json",
                             "--verbose",
                             "--include-partial-messages",
                             "--permission-mode",
                             "bypassPermissions"};
// Every codex command line starts with these and ends its base with the single flag
// permission_args("codex") returns.
const Strings kCodexBase = {"exec", "--json", "--skip-git-repo-check", "--dangerously-bypass-approvals-and-sandbox"};

// `a` is taken by value, so the result is a new list: base first, then the case's own tail.
Strings concat(Strings a, const Strings& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(AgentCommandLine, FollowsEachToolsTable) {
  struct Case {
    const char* name;
    const char* kind;
    std::optional<std::string> resume;
    RunOpts opts;
    Strings expected;
  };
  // Traced: model " opus\t" becomes "opus" and the empty effort is dropped; a blank model "   " is
  // dropped while " high " is trimmed. For codex the effort goes as -c
  // model_reasoning_effort="high" before -C and the workspace, and resume " r1 " is passed as
  // given after "resume". The lone "-" always comes last.
  const Case cases[] = {
      {"claude, nothing optional", "claude", std::nullopt, {}, kClaudeBase},
      {"claude model trimmed, empty effort left out, resume last",
       "claude",
       "sess-1",
       {" opus\t", ""},
       concat(kClaudeBase, {"--model", "opus", "--resume", "sess-1"})},
      {"claude effort only, blank model left out",
       "claude",
       std::nullopt,
       {"   ", " high "},
       concat(kClaudeBase, {"--effort", "high"})},
      {"codex effort without model goes right before -C",
       "codex",
       std::nullopt,
       {std::nullopt, "high"},
       concat(kCodexBase, {"-c", "model_reasoning_effort=\"high\"", "-C", "/w s", "-"})},
      {"codex model and resume, resume passed untrimmed, - last",
       "codex",
       " r1 ",
       {"gpt-5", std::nullopt},
       concat(kCodexBase, {"-m", "gpt-5", "-C", "/w s", "resume", " r1 ", "-"})},
  };
  // The workspace "/w s" holds a space, so it must arrive as one argument after -C; claude lines
  // carry no workspace at all.
  for (const Case& c : cases) EXPECT_EQ(velk::agent_args(c.kind, "/w s", c.resume, c.opts), c.expected) << c.name;
  EXPECT_EQ(velk::permission_args("claude"), (Strings{"--permission-mode", "bypassPermissions"}));
  EXPECT_EQ(velk::permission_args("codex"), (Strings{"--dangerously-bypass-approvals-and-sandbox"}));
}

// Options come as an object with optional model and effort, or as a [model, effort] pair. A null
// member means absent, unknown object keys are ignored, and wrong lengths or member kinds give
// texts naming what was expected.
TEST(AgentRunOpts, ReadsObjectAndPairFormsAndNamesWhatItRefuses) {
  struct Case {
    const char* name;
    json value;
    std::optional<std::string> model, effort;
    const char* error;  // empty: accepted
  };
  const Case cases[] = {
      {"object", json{{"model", "m"}, {"effort", nullptr}}, "m", std::nullopt, ""},
      {"object with an unknown key", json{{"model", "m"}, {"other", 5}}, "m", std::nullopt, ""},
      {"empty object", json::object(), std::nullopt, std::nullopt, ""},
      {"pair: model then null", json::array({"m", nullptr}), "m", std::nullopt, ""},
      {"pair of two texts", json::array({"m", "low"}), "m", "low", ""},
      {"one element", json::array({"m"}), {}, {}, "invalid length 1, expected struct RunOpts with 2 elements"},
      {"three elements",
       json::array({"m", "e", "x"}),
       {},
       {},
       "invalid length 3, expected struct RunOpts with 2 elements"},
      {"a text", json("m"), {}, {}, "invalid type: string \"m\", expected struct RunOpts"},
      {"a member of the wrong kind", json{{"model", 5}}, {}, {}, "invalid type: integer `5`, expected a string"},
      {"a pair member of the wrong kind",
       json::array({true, nullptr}),
       {},
       {},
       "invalid type: boolean `true`, expected a string"},
  };
  for (const Case& c : cases) {
    auto r = velk::parse_run_opts(c.value);
    // Only the first character is tested, so an empty error text means the case must parse.
    if (*c.error) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    } else {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error();
      EXPECT_EQ(r->model, c.model) << c.name;
      EXPECT_EQ(r->effort, c.effort) << c.name;
    }
  }
}

// A parsed nlohmann object keeps one value per key, so a repeated key can only be found in the raw
// text. Only repeats directly inside the opts object count; repeats at the top level, in a member
// nested inside opts, or across the objects of an opts array are not reported.
TEST(AgentRunOpts, RepeatedFieldIsSeenInTheRawArguments) {
  EXPECT_EQ(velk::run_opts_duplicate_field(R"({"dir":"d","opts":{"model":"a","model":"b"}})"),
            "duplicate field `model`");
  EXPECT_EQ(velk::run_opts_duplicate_field(R"({"opts":{"effort":null,"model":"a","effort":"x"}})"),
            "duplicate field `effort`");
  // Repeats elsewhere are not the opts reader's business.
  EXPECT_EQ(velk::run_opts_duplicate_field(R"({"model":1,"model":2,"opts":{"model":"a","x":{"model":1,"model":2}}})"),
            std::nullopt);
  EXPECT_EQ(velk::run_opts_duplicate_field(R"({"opts":[{"model":1},{"model":2}]})"), std::nullopt);
  EXPECT_EQ(velk::run_opts_duplicate_field(R"({"opts":{"model":"a","effort":"b"}})"), std::nullopt);
}

// The options error comes back with the command's prefix even though dir and kind would be refused
// too, which shows the options are checked before the handler runs.
TEST(AgentRunOpts, BadOptsRejectTheCallBeforeTheHandler) {
  velk::test::IsolatedUser user;
  auto log = std::make_shared<EventLog>();
  velk::App& app = velk::test::recording_app(log);
  velk::CallContext ctx{app, {}};
  auto r = velk::run_command(
      *velk::find_command("agent_run"),
      json{{"dir", "/nowhere"}, {"kind", "Claude"}, {"prompt", "x"}, {"opts", json::array({"m"})}}, ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(),
            "invalid args `opts` for command `agent_run`: invalid length 1, expected struct RunOpts with 2 elements");
}

// ---- Runs of stand-in tools -------------------------------------------------------------------

// Prints its arguments, working folder, environment and input, then the kinds of line a tool
// prints, and ends with code 3.
const char kEchoTool[] = R"SH(for a in "$@"; do printf 'ARG:%s\n' "$a"; done
printf 'CWD:%s\n' "$(pwd)"
env | sed 's/^/ENV:/'
printf 'PROMPT:%s\n' "$(cat)"
printf '{"type":"system","subtype":"init"}\n'
printf '\n   \n\t\n'
printf '  padded line  \n'
printf 'crlf line\r\n'
printf 'to stderr\n' >&2
printf 'no newline at the end'
exit 3
)SH";

// Every recorded event is expected to be an agent:event. The function keeps the `line` field of
// those matching the run id and stream; on the exit stream that line is the exit text, such as "3"
// or "stopped".
Strings lines_of(const std::vector<RecordedEvent>& events, const std::string& run_id, const std::string& stream) {
  Strings out;
  for (const RecordedEvent& e : events) {
    EXPECT_EQ(e.name, "agent:event");
    if (e.payload["runId"] == run_id && e.payload["stream"] == stream) out.push_back(e.payload["line"]);
  }
  return out;
}

// Keeps only the lines starting with `prefix`, with the prefix cut off; for example "ARG:-p"
// becomes "-p".
Strings with_prefix(const Strings& lines, const std::string& prefix) {
  Strings out;
  for (const std::string& l : lines)
    if (l.starts_with(prefix)) out.push_back(l.substr(prefix.size()));
  return out;
}

using velk::test::ScopedEnv;

// Members are built in declaration order, so the log exists before the app that records into it,
// and the tools folder exists before it is put at the front of the search path. SetUp leaves one
// file, note.md, in the workspace.
class AgentRunTest : public ::testing::Test {
 protected:
  void SetUp() override { velk::test::write_text(workspace / "note.md", "x"); }

  // A stand-in tool: `sh_body` as a shell script here, `cmd_body` as a batch file on Windows.
  fs::path tool(const std::string& kind, const std::string& sh_body, const std::string& cmd_body) {
    return velk::test::write_tool(tools.path(), kind, sh_body, cmd_body);
  }

  // Answers the new run's id, or the refusal text if the run is not started.
  std::expected<std::string, std::string> run(const std::string& kind, const std::string& prompt = "hello agent",
                                              const std::optional<std::string>& resume = std::nullopt,
                                              const std::optional<RunOpts>& opts = std::nullopt) {
    return velk::agent_run(app, app.agents, workspace.path().string(), kind, prompt, resume, opts);
  }

  // Waits for the run's exit event and answers the run's lines on `stream`.
  Strings wait_exit(const std::string& run_id) {
    // If no exit event comes, the failure is recorded but the lines are still read, so the caller
    // gets an empty list and its own comparison fails too.
    bool done =
        log->wait_for([&](const std::vector<RecordedEvent>& ev) { return !lines_of(ev, run_id, "exit").empty(); });
    EXPECT_TRUE(done) << "no exit event for " << run_id;
    return lines_of(log->events(), run_id, "exit");
  }

  velk::test::IsolatedUser user;
  velk::test::TempDir tools, workspace;
  velk::test::SearchPathFront search_path{tools.path()};
  std::shared_ptr<EventLog> log = std::make_shared<EventLog>();
  // This reference must stay after `log`, because it is built from `log`.
  velk::App& app = velk::test::recording_app(log);
};

TEST_F(AgentRunTest, ClaudeRunStreamsEveryNonBlankLineThenOneExit) {
  // These variables are set only for this test. Those beginning ANTHROPIC_ must not reach the
  // claude tool, while VELK_TEST_PLAIN must reach it unchanged.
  ScopedEnv secrets[] = {{"ANTHROPIC_API_KEY", "k1"},
                         {"ANTHROPIC_AUTH_TOKEN", "k2"},
                         {"ANTHROPIC_BASE_URL", "u"},
                         {"ANTHROPIC_CUSTOM_HEADERS", "h"},
                         {"VELK_TEST_PLAIN", "kept"}};
  tool("claude", kEchoTool, stand_in("echo"));
  // The model " sonnet " is expected trimmed, with the arguments ordered model, effort, then
  // resume.
  auto id = run("claude", "hello agent", "sess-9", RunOpts{" sonnet ", "high"});
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(wait_exit(*id), Strings{"3"});
  // The stderr line is read apart from stdout and can arrive after the exit event, so it is waited
  // for separately.
  log->wait_for([&](auto& ev) { return !lines_of(ev, *id, "stderr").empty(); });

  auto events = log->events();
  Strings out = lines_of(events, *id, "stdout");
  EXPECT_EQ(with_prefix(out, "ARG:"),
            concat(kClaudeBase, {"--model", "sonnet", "--effort", "high", "--resume", "sess-9"}));
  EXPECT_EQ(with_prefix(out, "CWD:"), Strings{workspace.path().string()});
  EXPECT_EQ(with_prefix(out, "PROMPT:"), Strings{"hello agent"});
  Strings env = with_prefix(out, "ENV:");
  for (const std::string& var : env) EXPECT_FALSE(var.starts_with("ANTHROPIC_")) << var;
  EXPECT_NE(std::find(env.begin(), env.end(), "VELK_TEST_PLAIN=kept"), env.end());
  // The tool sees the search path as the test set it, with the tools folder in front.
  EXPECT_NE(std::find(env.begin(), env.end(), "PATH=" + search_path.value()), env.end());
#ifdef _WIN32
  // Started through the command interpreter, which then looks for bare names on the search path only.
  EXPECT_NE(std::find(env.begin(), env.end(), "NoDefaultCurrentDirectoryInExePath=1"), env.end());
#endif

  // The tail of the output: blank lines dropped, blanks around text kept, CR LF removed.
  Strings tail(out.end() - std::min<std::size_t>(out.size(), 4), out.end());
  // The script's last four non-blank lines: the JSON line, the padded line with its spaces, the CR
  // LF line without its CR, and the unterminated last line.
  EXPECT_EQ(tail, (Strings{R"({"type":"system","subtype":"init"})", "  padded line  ", "crlf line",
                           "no newline at the end"}));
  EXPECT_EQ(lines_of(events, *id, "stderr"), Strings{"to stderr"});

  // Payload keys in order; the exit event is the last of the stdout reader's and comes once.
  const RecordedEvent* last = nullptr;
  // `last` follows the last event that is not on stderr. The exit event must be that one and must
  // come exactly once; stderr events may come later.
  int exits = 0;
  for (const RecordedEvent& e : events) {
    if (e.payload["stream"] != "stderr") last = &e;
    exits += e.payload["stream"] == "exit";
  }
  EXPECT_EQ(exits, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->payload["stream"], "exit");
  // A bare App whose emit only captures the payload shows the exact JSON text: keys in the order
  // runId, kind, stream, line.
  velk::App probe;
  std::string dumped;
  probe.emit = [&](std::string_view, std::string p) { dumped = p; };
  velk::emit_agent_event(probe, "run-7", "claude", "stdout", "x");
  EXPECT_EQ(dumped, R"({"runId":"run-7","kind":"claude","stream":"stdout","line":"x"})");
}

#ifdef _WIN32
// A node shim runs `node` by its bare name, which the command interpreter looks for in the working
// folder, the workspace, before the search path.
TEST_F(AgentRunTest, ANodeShimRunsItsScriptWithTheNodeOnThePathNeverOneInTheWorkspace) {
  // A node.exe copied into its own folder and put first on the search path is the node the shims
  // should run.
  velk::test::TempDir node_folder;
  fs::copy_file(velk::test::own_folder() / "velk_stand_in_tool.exe", node_folder.path() / "node.exe");
  velk::test::SearchPathFront front(node_folder.path());
  fs::path script = tools.path() / "node_modules" / "@anthropic-ai" / "claude-code" / "cli.js";
  fs::create_directories(script.parent_path());
  velk::test::write_text(script, "// the tool");
  // Batch files planted in the workspace print PLANTED, so any PLANTED line means the interpreter
  // ran one of them.
  for (const char* planted : {"node.bat", "node.cmd"})
    velk::test::write_text(workspace.path() / planted, "@echo PLANTED %*\r\n");
  const std::string written = "node_modules\\@anthropic-ai\\claude-code\\cli.js";
  const std::string npm = velk::test::kNpmFolder + written, pnpm = velk::test::kPnpmFolder + written;
  const std::string node_path = "C:\\p\\.pnpm\\node_modules";
  struct Case {
    const char* what;
    std::string shim;
  };
  const Case cases[] = {
      {"npm, current", velk::test::npm_current_shim(npm)},
      {"npm, earlier", velk::test::npm_setlocal_shim(npm)},
      {"npm 6", velk::test::npm6_prog_shim(pnpm)},
      {"early npm 6", velk::test::npm6_shim(pnpm)},
      {"pnpm", velk::test::pnpm_shim(pnpm)},
      {"pnpm with NODE_PATH", velk::test::pnpm_node_path_shim(pnpm, node_path)},
  };
  for (const Case& c : cases) {
    // Each shim is tried twice, once plain and once starting with a byte-order mark.
    for (const std::string& mark : {std::string(), velk::test::kByteOrderMark}) {
      std::string what = c.what + std::string(mark.empty() ? "" : ", byte-order mark");
      velk::test::write_text(tools.path() / "claude.cmd", mark + c.shim);
      auto id = run("claude");
      ASSERT_TRUE(id.has_value()) << what << ": " << id.error();
      EXPECT_EQ(wait_exit(*id), Strings{"3"}) << what;
      Strings out = lines_of(log->events(), *id, "stdout");
      for (const std::string& line : out) EXPECT_EQ(line.find("PLANTED"), std::string::npos) << what << ": " << line;
      // The tool must get the script's normalised path as its first argument, then the usual
      // claude arguments.
      EXPECT_EQ(with_prefix(out, "ARG:"), concat({velk::test::utf8(script.lexically_normal())}, kClaudeBase)) << what;
      Strings env = with_prefix(out, "ENV:");
      bool has_node_path = std::find(env.begin(), env.end(), "NODE_PATH=" + node_path) != env.end();
      // NODE_PATH is expected only from the one shim that sets it.
      EXPECT_EQ(has_node_path, c.what == std::string("pnpm with NODE_PATH")) << what;
    }
  }
}

// With no node.exe beside the shim or in an absolute folder of the search path, the interpreter
// could find the shim's `node` only through the workspace: the run is refused instead.
TEST_F(AgentRunTest, ANodeShimWithoutANodeIsNotStartedThroughTheInterpreter) {
  // The only node around is the one planted in the workspace, and the shim's script path needs a
  // node to run it.
  velk::test::write_text(workspace.path() / "node.bat", "@echo PLANTED %*\r\n");
  velk::test::write_text(tools.path() / "claude.cmd",
                         velk::test::pnpm_shim(velk::test::kPnpmFolder + "node_modules\\x\\cli.js"));
  auto id = run("claude");
  ASSERT_FALSE(id.has_value());
  // The refusal text is kCannotStart filled in with the shim's path and the kNoNode reason.
  EXPECT_EQ(id.error(), fmt::format(fmt::runtime(velk::agent_text::kCannotStart),
                                    velk::test::utf8(tools.path() / "claude.cmd"), velk::agent_text::kNoNode));
}
#endif

// Only the OPENAI_ variables are removed for codex; ANTHROPIC_API_KEY must pass through.
TEST_F(AgentRunTest, CodexRunGetsItsCommandLineAndLosesOnlyItsOwnCredentials) {
  ScopedEnv secrets[] = {{"OPENAI_API_KEY", "k"}, {"OPENAI_BASE_URL", "u"}, {"ANTHROPIC_API_KEY", "a"}};
  tool("codex", kEchoTool, stand_in("echo"));
  // Effort without a model yields only the -c setting, followed by -C and the workspace, then
  // resume and the thread id.
  auto id = run("codex", "fix it", "thread-1", RunOpts{std::nullopt, "low"});
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(wait_exit(*id), Strings{"3"});
  Strings out = lines_of(log->events(), *id, "stdout");
  EXPECT_EQ(with_prefix(out, "ARG:"), concat(kCodexBase, {"-c", "model_reasoning_effort=\"low\"", "-C",
                                                          workspace.path().string(), "resume", "thread-1", "-"}));
  Strings env = with_prefix(out, "ENV:");
  for (const std::string& var : env) EXPECT_FALSE(var.starts_with("OPENAI_")) << var;
  EXPECT_NE(std::find(env.begin(), env.end(), "ANTHROPIC_API_KEY=a"), env.end());
  EXPECT_EQ(with_prefix(out, "PROMPT:"), Strings{"fix it"});
}

TEST_F(AgentRunTest, ToolAndWorkspaceInFoldersWithNonAsciiNames) {
  // Names built from UTF-8 explicitly: the system's narrow code page need not hold them.
  fs::path tool_folder = tools.path() / velk::test::from_utf8("工具 ü");
  fs::path ws = workspace.path() / velk::test::from_utf8("稿件 é");
  fs::create_directories(tool_folder);
  fs::create_directories(ws);
  velk::test::write_tool(tool_folder, "claude", kEchoTool, stand_in("echo"));
  velk::test::SearchPathFront front(tool_folder);
  // agent_run is called directly, because the workspace is a subfolder and its name is passed as
  // UTF-8 text.
  auto id = velk::agent_run(app, app.agents, velk::test::utf8(ws), "claude", "提示", std::nullopt, std::nullopt);
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(wait_exit(*id), Strings{"3"});
  Strings out = lines_of(log->events(), *id, "stdout");
  EXPECT_EQ(with_prefix(out, "CWD:"), Strings{velk::test::utf8(ws)});
  EXPECT_EQ(with_prefix(out, "PROMPT:"), Strings{"提示"});
}

// The first accepted run's number n is read from "run-n". After six refusals and one tool that
// cannot be started, the next accepted run must be n+1, so none of them advanced the counter.
TEST_F(AgentRunTest, RefusedRunsTakeNoNumber) {
  tool("claude", "exit 0\n", "exit /b 0\r\n");
  auto first = run("claude");
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->starts_with("run-"));
  std::uint64_t n = std::stoull(first->substr(4));

  velk::test::write_text(workspace / "file.md", "x");
  std::string file = (workspace / "file.md").string();
  // With its length given, the literal yields two characters: a NUL and an x.
  std::string nul_dir = workspace.path().string() + std::string("\0x", 2);  // the system would see the workspace
#ifdef _WIN32
  const std::string finder = "where";  // the command that shows what the search path finds
#else
  const std::string finder = "which";
#endif
  struct Refusal {
    std::expected<std::string, std::string> result;
    std::string error;
  };
  // Refused, in order: a kind in the wrong case, a prompt of only whitespace, a file instead of a
  // folder, a path holding a NUL, a relative path, and codex, which is not in the tools folder.
  Refusal refusals[] = {
      {run("Claude"), "不认识的 agent：Claude"},
      {run("claude", " \n\t\r\n "), "要说点什么它才知道改哪儿"},
      {velk::agent_run(app, app.agents, file, "claude", "x", {}, {}), "工作区不在了：" + file},
      {velk::agent_run(app, app.agents, nul_dir, "claude", "x", {}, {}), "工作区不在了：" + nul_dir},
      {velk::agent_run(app, app.agents, ".", "claude", "x", {}, {}), "工作区不在了：."},  // relative
      {run("codex"), "没找到 codex —— PATH 和常见安装位置里都没有。装过的话，在终端里跑 `" + finder +
                         " codex`，把那个路径填到面板上的输入框里。"},
  };
  for (const Refusal& r : refusals) {
    ASSERT_FALSE(r.result.has_value()) << r.error;
    EXPECT_EQ(r.result.error(), r.error);
  }
  // A tool that is found but cannot be started: not executable here, no program on Windows.
  velk::test::write_text(tools / "codex", "not a program");
  // Without an execute bit, starting the tool fails with EACCES (13) on POSIX; on Windows the file
  // is not a valid program (193).
  std::filesystem::permissions(tools / "codex",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  auto cannot = run("codex");
  ASSERT_FALSE(cannot.has_value());
  EXPECT_TRUE(cannot.error().starts_with("起不来 " + (tools / "codex").string() + "：")) << cannot.error();
#ifdef _WIN32
  EXPECT_TRUE(cannot.error().ends_with("(os error 193)")) << cannot.error();
#else
  EXPECT_TRUE(cannot.error().ends_with("(os error 13)")) << cannot.error();
#endif

  auto second = run("claude");
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, "run-" + std::to_string(n + 1));
  // Both runs are waited out, so neither is still running when the fixture is torn down.
  wait_exit(*first);
  wait_exit(*second);
}

TEST_F(AgentRunTest, FirstRunOfTheProcessIsRun1) {
  // The threadsafe style starts the death test by running this program again, so the child's run
  // counter starts fresh. The refused run first shows a refusal does not use up run-1, and the id
  // printed to stderr is what the "run-1" matcher reads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  tool("claude", "exit 0\n", "exit /b 0\r\n");
  // The death test runs in a fresh copy of this program, whose run counter has not moved yet.
  EXPECT_EXIT(
      {
        auto refused = run("Claude");
        auto id = run("claude");
        std::fprintf(stderr, "%s\n", id ? id->c_str() : id.error().c_str());
        std::_Exit(!refused && id && *id == "run-1" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "run-1");
}

// The script starts a background sleep, prints that process's id and its own, then waits. Stopping
// the run must end both and report "stopped".
TEST_F(AgentRunTest, StopEndsTheWholeTreeAndReportsStopped) {
  VELK_SKIP_UNDER_WINE("taskkill does not end the child processes (/T)");
  tool("claude", R"(sleep 300 &
echo "GRANDCHILD:$!"
echo "CHILD:$$"
wait
)",
       stand_in("tree"));
  auto id = run("claude");
  ASSERT_TRUE(id.has_value()) << id.error();
  // The two id lines must both have arrived before the test can parse them.
  ASSERT_TRUE(log->wait_for([&](auto& ev) { return lines_of(ev, *id, "stdout").size() == 2; }));
  Strings out = lines_of(log->events(), *id, "stdout");
  int grandchild = std::stoi(with_prefix(out, "GRANDCHILD:").at(0));
  int child = std::stoi(with_prefix(out, "CHILD:").at(0));
  EXPECT_FALSE(process_gone(grandchild));

  EXPECT_TRUE(velk::agent_stop(app.agents, *id).has_value());
  EXPECT_EQ(wait_exit(*id), Strings{"stopped"});
  // Polls for up to 100 × 20 ms = 2 s for both processes to disappear.
  for (int i = 0; i < 100 && !(process_gone(child) && process_gone(grandchild)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(process_gone(child));
  EXPECT_TRUE(process_gone(grandchild));

  // Again, and for an id nobody knows: nothing to do, still a success.
  EXPECT_TRUE(velk::agent_stop(app.agents, *id).has_value());
  // Stopping an ended run or an unknown id is still a success; through the command table,
  // agent_stop answers null.
  EXPECT_TRUE(velk::agent_stop(app.agents, "run-999999").has_value());
  velk::CallContext ctx{app, {}};
  auto r = velk::run_command(*velk::find_command("agent_stop"), json{{"runId", *id}}, ctx);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->is_null());
  // The runs table is read under its lock, and it must hold no run once the stopped run has ended.
  std::lock_guard g(app.agents.lock);
  EXPECT_TRUE(app.agents.runs.empty());
}

// The codex script prints bytes \377\376 that are not UTF-8 between two good lines; the claude
// script sends itself SIGTERM, which is reported as "signal 15".
TEST_F(AgentRunTest, ExitTextsForSignalsAndUnreadableOutput) {
  tool("codex", R"(printf 'before\n\377\376 bad\nafter\n'
exit 0
)",
       stand_in("bytes"));
#ifndef _WIN32  // Windows has no signals
  tool("claude", "kill -TERM $$\n", "");
  auto signalled = run("claude");
  ASSERT_TRUE(signalled);
  EXPECT_EQ(wait_exit(*signalled), Strings{"signal 15"});
#endif
  auto bad_bytes = run("codex");
  ASSERT_TRUE(bad_bytes);
  // Reading stops at the line that is not UTF-8; the exit is still collected.
  EXPECT_EQ(wait_exit(*bad_bytes), Strings{"0"});
  // Only "before" is streamed; "after" follows the bad line and is never read.
  EXPECT_EQ(lines_of(log->events(), *bad_bytes, "stdout"), Strings{"before"});
}

TEST_F(AgentRunTest, PromptIntoAToolThatDoesNotReadItIsNoCrash) {
  // The tool is gone before most of the prompt is written: the write fails (no SIGPIPE) and the
  // run still ends normally.
  tool("claude", "exit 0\n", "exit /b 0\r\n");
  // The prompt is 4 << 20 = 4,194,304 bytes, and the tool exits without reading any of it.
  auto id = run("claude", std::string(4 << 20, 'p'));
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(wait_exit(*id), Strings{"0"});
}

TEST_F(AgentRunTest, ConcurrentRunsStreamApartAndKeepTheirPipesToThemselves) {
#ifdef _WIN32
  // A pipe end of the first run inherited by the second would hold the first run's output open,
  // and with it its exit event, until the second ends.
  tool("claude", "", "echo claude says\r\nexit /b 0\r\n");
  tool("codex", "", stand_in("sleep 3000"));
  auto quick = run("claude");
  auto slow = run("codex");
  ASSERT_TRUE(quick && slow);
  EXPECT_NE(*quick, *slow);
  EXPECT_EQ(wait_exit(*quick), Strings{"0"});
  // If the slow run's process held the quick run's pipe, the quick exit would only come once the
  // slow run ended, so the slow exit must still be missing here.
  EXPECT_TRUE(lines_of(log->events(), *slow, "exit").empty()) << "the first run ended only with the second";
  EXPECT_EQ(lines_of(log->events(), *quick, "stdout"), Strings{"claude says"});
  EXPECT_EQ(wait_exit(*slow), Strings{"0"});
#else
  tool("claude", R"(echo "claude says"
sleep 2
)",
       "");
  // ls lists its own descriptors, inherited through the shell: a shell's own pipes (a pipeline) or
  // saved copies of its streams (a redirection) would muddle the picture.
  tool("codex", "exec ls -l /proc/self/fd\n", "");
  auto a = run("claude");
  auto b = run("codex");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // b is waited for first, because its listing was taken while a was still running its two-second
  // sleep.
  EXPECT_EQ(wait_exit(*b), Strings{"0"});
  // Only the run's own three streams are pipes in its process: nothing of the other run leaked in.
  Strings fds;
  // Only lines with " -> " are descriptor entries; the rest of the ls output is ignored.
  for (const std::string& line : lines_of(log->events(), *b, "stdout"))
    if (line.find(" -> ") != std::string::npos) fds.push_back(line);
  EXPECT_GE(fds.size(), 3u);
  for (const std::string& fd : fds) {
    // "lr-x------ 1 user group 64 date 0 -> pipe:[123]"
    auto arrow = fd.find(" -> ");
    if (arrow == std::string::npos) continue;
    // The descriptor number is the word just before the arrow: the text from the last space before
    // " -> " up to the arrow; for example "... 0 -> pipe:[123]" gives "0".
    std::string num = fd.substr(fd.rfind(' ', arrow - 1) + 1, arrow - fd.rfind(' ', arrow - 1) - 1);
    // Any descriptor that is a pipe must be 0, 1 or 2; a pipe belonging to the other run would
    // show up under another number.
    if (fd.find("pipe:", arrow) != std::string::npos) {
      EXPECT_TRUE(num == "0" || num == "1" || num == "2") << fd;
    }
  }
  EXPECT_EQ(wait_exit(*a), Strings{"0"});
  EXPECT_EQ(lines_of(log->events(), *a, "stdout"), Strings{"claude says"});
#endif
}

}  // namespace
