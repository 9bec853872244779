/*
 * Starts a claude or codex command-line agent in a workspace and relays its output lines to the
 * page as events. agent_run checks the request, locates the tool, turns a node shim into a direct
 * node start, spawns the child and records it in state.runs under a new run id. Detached threads
 * then write the prompt and read stderr and stdout; when stdout ends, its reader collects the
 * exit. agent_stop and collect_exit both remove a run through take_run, so only the first of them
 * gets it.
 */
#include "agent/runs.hpp"

#include <atomic>
#include <filesystem>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "agent/agent_texts.hpp"
#include "agent/locate.hpp"
#include "agent/npm_shim.hpp"
#include "agent/path_cache.hpp"
#include "agent/stream_lines.hpp"
#include "lib/unicode_text.hpp"
#include "platform/system_facts.hpp"

namespace velk {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Atomic so that concurrent starts get distinct ids; the first is run-1.
std::atomic<std::uint64_t> run_counter{1};

std::string format_text(std::string_view pattern, auto&&... args) {
  return fmt::format(fmt::runtime(pattern), std::forward<decltype(args)>(args)...);
}

// A blank option is no option; a given one is passed trimmed.
std::optional<std::string> trimmed(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  // For example "  opus " is passed as "opus", and "   " as no option at all.
  std::string_view t = trim_unicode(*v);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

bool is_blank(std::string_view s) { return trim_unicode(s).empty(); }

// Ends a child the way agent_stop does: the tree, then the process, then the wait.
void stop_child(platform::ChildProcess& process) {
  process.kill_tree();
  process.terminate();
  (void)process.wait();
}

void stdin_writer_thread(std::string prompt, platform::PipeEnd pipe) {
  std::string_view rest = prompt;
  while (!rest.empty()) {
    // A write may take fewer bytes than asked; the loop goes on from where it stopped.
    std::ptrdiff_t n = pipe.write(rest.data(), rest.size());
    if (n <= 0) break;  // the tool is gone or stopped reading: the run goes on without the rest
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closing the pipe gives the tool the end of its input once the prompt is written.
  pipe.close();
}

void reader_thread(App* app, std::string run_id, std::string kind, std::string_view stream, platform::PipeEnd pipe) {
  read_lines(pipe, [&](std::string_view line) {
    if (!is_blank(line)) emit_agent_event(*app, run_id, kind, stream, line);
  });
  pipe.close();
  // Only the stdout reader collects the exit, so each run sends at most one exit event, after its
  // last stdout line; stderr lines may still follow it.
  if (stream == "stdout") emit_agent_event(*app, run_id, kind, "exit", collect_exit(*app, run_id));
}

std::shared_ptr<AgentRun> take_run(AgentState& state, const std::string& run_id) {
  // Removing under the lock lets only one caller get the run; a second call for the same id gets
  // null.
  std::lock_guard g(state.lock);
  auto it = state.runs.find(run_id);
  if (it == state.runs.end()) return nullptr;
  auto run = std::move(it->second);
  state.runs.erase(it);
  return run;
}

}  // namespace

std::vector<std::string> permission_args(std::string_view kind) {
  if (kind == "claude") return {"--permission-mode", "bypassPermissions"};
  return {"--dangerously-bypass-approvals-and-sandbox"};
}

std::vector<std::string> agent_args(std::string_view kind, const std::string& dir,
                                    const std::optional<std::string>& resume, const RunOpts& opts) {
  auto model = trimmed(opts.model);
  auto effort = trimmed(opts.effort);
  auto perms = permission_args(kind);
  std::vector<std::string> a;
  if (kind == "claude") {
    a = {"-p", "--output-format", "stream-json", "--verbose", "--include-partial-messages"};
    a.insert(a.end(), perms.begin(), perms.end());
    if (model) a.insert(a.end(), {"--model", *model});
    if (effort) a.insert(a.end(), {"--effort", *effort});
    if (resume) a.insert(a.end(), {"--resume", *resume});
  } else {
    // For codex with model "o3" and effort "high", this builds exec --json --skip-git-repo-check,
    // the permission flag, -m o3, -c model_reasoning_effort="high", then -C and the folder.
    // "resume" and its id come next, and "-" comes last so the prompt is read from stdin.
    a = {"exec", "--json", "--skip-git-repo-check"};
    a.insert(a.end(), perms.begin(), perms.end());
    if (model) a.insert(a.end(), {"-m", *model});
    if (effort) a.insert(a.end(), {"-c", fmt::format("model_reasoning_effort=\"{}\"", *effort)});
    a.insert(a.end(), {"-C", dir});
    if (resume) a.insert(a.end(), {"resume", *resume});
    a.push_back("-");
  }
  return a;
}

// These names are taken out of the child's environment through request.env_remove.
std::vector<std::string> credential_vars(std::string_view kind) {
  if (kind == "claude")
    return {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "ANTHROPIC_BASE_URL", "ANTHROPIC_CUSTOM_HEADERS"};
  return {"OPENAI_API_KEY", "OPENAI_BASE_URL"};
}

void emit_agent_event(const App& app, const std::string& run_id, const std::string& kind, std::string_view stream,
                      std::string_view line) {
  ordered_json payload = ordered_json::object();
  payload["runId"] = run_id;
  payload["kind"] = kind;
  payload["stream"] = stream;
  payload["line"] = line;
  // Catching everything keeps a failed send from ending the reader thread that called it.
  try {
    app.emit_event(kAgentEvent, payload);
  } catch (...) {
    // An event that cannot be sent is dropped; the stream goes on.
  }
}

std::expected<std::string, std::string> agent_run(App& app, AgentState& state, const std::string& dir,
                                                  const std::string& kind, const std::string& prompt,
                                                  const std::optional<std::string>& resume,
                                                  const std::optional<RunOpts>& opts) {
  // Checks run in order: kind, prompt, workspace, then tool; the first that fails is reported.
  if (kind != "claude" && kind != "codex") return std::unexpected(format_text(agent_text::kUnknownKind, kind));
  if (is_blank(prompt)) return std::unexpected(std::string(agent_text::kBlankPrompt));
  // The page's text is UTF-8; a plain narrow string would be read in the ANSI code page on Windows.
  // A NUL would cut the folder's name for the system, and a relative one would be taken from
  // wherever this process started: neither names the workspace.
  fs::path workspace = to_path(dir);
  std::error_code ec;
  if (dir.find('\0') != std::string::npos || !workspace.is_absolute() || !fs::is_directory(workspace, ec))
    return std::unexpected(format_text(agent_text::kNoWorkspace, dir));
  auto located = locate_agent(app, kind);
  if (!located) return std::unexpected(format_text(agent_text::kNotFound, kind, platform::program_lookup_command()));
  std::string bin_text = path_text(located->bin);

  platform::ChildRequest request;
  // The node for a shim is looked for in the cached PATH, else this process's PATH, else only
  // beside the shim.
  auto path = cached_path();
  // The node that a node shim would run is chosen from the child's own search path.
  auto start =
      tool_start(located->bin, platform::split_search_path(path.value_or(platform::env_var("PATH").value_or(""))),
                 platform::env_var("NODE_PATH"));
  if (!start) return std::unexpected(format_text(agent_text::kCannotStart, bin_text, start.error()));
  request.program = start->program;
  request.args = std::move(start->leading_args);
  request.env_set = std::move(start->env_set);
  // The shim's leading arguments (its script) come first, then the agent's own; when no opts are
  // given, RunOpts{} is used, so neither model nor effort is passed.
  for (std::string& a : agent_args(kind, dir, resume, opts.value_or(RunOpts{}))) request.args.push_back(std::move(a));
  request.cwd = workspace;
  if (path) request.env_set.emplace_back("PATH", *path);
  request.env_remove = credential_vars(kind);

  auto spawned = platform::spawn_child(request);
  if (!spawned) return std::unexpected(format_text(agent_text::kCannotStart, bin_text, spawned.error()));
  auto run = std::make_shared<AgentRun>();
  run->process = std::move(spawned->process);

  // From here on a failure must not leave the started process running unseen.
  auto fail = [&](std::string text) -> std::expected<std::string, std::string> {
    stop_child(run->process);
    return std::unexpected(std::move(text));
  };

  try {
    // Without an open stdin pipe no writer is started, and the prompt is not sent.
    if (spawned->stdin_pipe.is_open())
      std::thread(stdin_writer_thread, prompt, std::move(spawned->stdin_pipe)).detach();
  } catch (const std::system_error& e) {
    return fail(format_text(agent_text::kCannotStart, bin_text, e.what()));
  }

  std::string run_id = fmt::format("run-{}", run_counter.fetch_add(1));
  // These failures come before the run is registered, so fail only has the child to stop.
  if (!spawned->stdout_pipe.is_open()) return fail(std::string(agent_text::kNoStdout));
  if (!spawned->stderr_pipe.is_open()) return fail(std::string(agent_text::kNoStderr));

  try {
    std::lock_guard g(state.lock);
    // Registered before the readers start, so collect_exit on the stdout reader can find it.
    state.runs[run_id] = run;
  } catch (const std::system_error&) {
    // An exception from taking the lock is reported with the poisoned-lock text.
    return fail(std::string(agent_text::kPoisoned));
  }

  // The reader threads outlive this call and hold the App by pointer, so the App must outlive
  // them.
  App* app_ptr = &app;
  try {
    std::thread(reader_thread, app_ptr, run_id, kind, std::string_view("stderr"), std::move(spawned->stderr_pipe))
        .detach();
    std::thread(reader_thread, app_ptr, run_id, kind, std::string_view("stdout"), std::move(spawned->stdout_pipe))
        .detach();
  } catch (const std::system_error& e) {
    // Without its stdout reader nobody would ever collect the run: take it back and end it.
    if (auto taken = take_run(state, run_id)) stop_child(taken->process);
    return std::unexpected(format_text(agent_text::kCannotStart, bin_text, e.what()));
  }
  return run_id;
}

std::expected<void, std::string> agent_stop(AgentState& state, const std::string& run_id) {
  std::shared_ptr<AgentRun> run;
  try {
    run = take_run(state, run_id);
  } catch (const std::system_error&) {
    return std::unexpected(std::string(agent_text::kPoisoned));
  }
  // An unknown or already collected run id is not an error.
  if (!run) return {};
  stop_child(run->process);
  return {};
}

// Called by the stdout reader; a run already taken by agent_stop reports "stopped".
std::string collect_exit(App& app, const std::string& run_id) {
  std::shared_ptr<AgentRun> run;
  try {
    run = take_run(app.agents, run_id);
  } catch (const std::system_error&) {
    return std::string(agent_text::kStopped);
  }
  if (!run) return std::string(agent_text::kStopped);
  auto status = run->process.wait();
  // A failed wait returns its error text as the exit text.
  if (!status) return status.error();
  // A signal wins over the code: signal 9 gives "signal 9"; without one, the code is sent, such as
  // "0".
  if (status->signal != 0) return format_text(agent_text::kSignal, status->signal);
  return std::to_string(status->code);
}

}  // namespace velk
