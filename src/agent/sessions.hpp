#pragma once
// The agent panel's conversations, kept per workspace folder in agent-sessions.json. The value for
// each folder is the page's own; it is stored as given.
#include <expected>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"

namespace velk {

std::expected<std::filesystem::path, std::string> sessions_file(const App& app);

// The file's object; an empty object on any failure.
nlohmann::json read_sessions(const App& app);

// The value stored for `dir`, or null. Never fails.
nlohmann::json agent_sessions_read(const App& app, const std::string& dir);

// Stores `sessions` under `dir` and rewrites the whole file in one step.
std::expected<void, std::string> agent_sessions_write(const App& app, const std::string& dir,
                                                      const nlohmann::json& sessions);

}  // namespace velk
