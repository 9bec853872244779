#pragma once
// Finding the two command-line agents: the path saved in the settings, then the cached search
// path, then the folders such tools are commonly installed in.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"

namespace velk {

inline constexpr std::string_view kAgentKinds[] = {"claude", "codex"};

struct AgentLocation {
  std::filesystem::path bin;
  std::string_view source;  // one of agent_text's source words
};

struct AgentProbe {
  std::string kind;
  std::optional<std::string> bin;
  std::string source;
};
void to_json(nlohmann::ordered_json& j, const AgentProbe& p);

std::optional<AgentLocation> locate_agent(const App& app, std::string_view kind);

// "claude", then "codex".
std::vector<AgentProbe> agent_probe(const App& app);

// The common install folders, in the order they are searched; rows whose base is unknown are left
// out.
std::vector<std::filesystem::path> common_agent_folders();

}  // namespace velk
