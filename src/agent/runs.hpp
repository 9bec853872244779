#pragma once
// Running one of the agent tools on a workspace folder: the prompt goes in on standard input,
// every non-blank output line comes out as one `agent:event`, and a last "exit" event tells how
// the process ended.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/run_opts.hpp"
#include "lib/app.hpp"
#include "platform/process.hpp"

namespace velk {

inline constexpr std::string_view kAgentEvent = "agent:event";

// A run registered in AgentState; its pipe ends belong to the run's threads.
struct AgentRun {
  platform::ChildProcess process;
};

std::vector<std::string> permission_args(std::string_view kind);

// The tool's arguments after its program name. Model and effort are trimmed; blank ones are left
// out. `resume` is passed as it is.
std::vector<std::string> agent_args(std::string_view kind, const std::string& dir,
                                    const std::optional<std::string>& resume, const RunOpts& opts);

// The variables that would point the tool at another account or endpoint than its own sign-in.
std::vector<std::string> credential_vars(std::string_view kind);

// Starts the run and answers its id ("run-1", "run-2", ...) without waiting for any output.
std::expected<std::string, std::string> agent_run(App& app, AgentState& state, const std::string& dir,
                                                  const std::string& kind, const std::string& prompt,
                                                  const std::optional<std::string>& resume,
                                                  const std::optional<RunOpts>& opts);

// Ends the run's whole process tree. Succeeds for an unknown or finished run.
std::expected<void, std::string> agent_stop(AgentState& state, const std::string& run_id);

// Takes the run out of the application's AgentState and waits for its process: the exit code,
// "signal N", the wait's error text, or "stopped" when agent_stop took it first.
std::string collect_exit(App& app, const std::string& run_id);

void emit_agent_event(const App& app, const std::string& run_id, const std::string& kind, std::string_view stream,
                      std::string_view line);

}  // namespace velk
