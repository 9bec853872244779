#include "agent/locate.hpp"

#include <fmt/format.h>
#include <system_error>

#include "agent/agent_texts.hpp"
#include "agent/path_cache.hpp"
#include "lib/unicode_text.hpp"
#include "config/settings.hpp"
#include "platform/process.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Exists after following links and is not a folder; any error counts as not.
bool names_file(const fs::path& p) {
  std::error_code ec;
  fs::file_status st = fs::status(p, ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::vector<std::string> candidate_names(std::string_view kind) {
  return {fmt::format("{}.exe", kind), fmt::format("{}.cmd", kind), std::string(kind)};
}

// Whether a path can name the tool at all. The system reads a name only up to a NUL, so "tool\0x"
// would be tested and run as "tool". A relative path (a saved one, or a search-path folder such as
// ".") is tested from this process's folder, but the tool is started in the workspace, where the
// same text may name another file, one that came with the workspace.
bool usable_tool_path(std::string_view text, const fs::path& p) {
  return text.find('\0') == std::string_view::npos && p.is_absolute();
}

std::optional<fs::path> first_in(const std::vector<fs::path>& folders, std::string_view kind) {
  auto names = candidate_names(kind);
  for (const fs::path& folder : folders) {
    if (!folder.is_absolute()) continue;
    for (const std::string& name : names)
      if (fs::path p = folder / name; names_file(p)) return p;
  }
  return std::nullopt;
}

std::optional<fs::path> env_folder(const char* name) {
  auto v = platform::env_var(name);
  if (!v || v->empty() || !is_valid_utf8(*v)) return std::nullopt;
  return to_path(*v);
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const AgentProbe& p) {
  j = nlohmann::ordered_json::object();
  j["kind"] = p.kind;
  j["bin"] = p.bin ? nlohmann::ordered_json(*p.bin) : nlohmann::ordered_json(nullptr);
  j["source"] = p.source;
}

std::vector<fs::path> common_agent_folders() {
  std::vector<fs::path> out;
  if (auto appdata = env_folder("APPDATA")) out.push_back(*appdata / "npm");
  if (auto local = env_folder("LOCALAPPDATA")) {
    out.push_back(*local / "Programs");
    out.push_back(*local / "fnm_multishells");
    out.push_back(*local / "Volta" / "bin");
  }
  if (auto pf = env_folder("ProgramFiles")) out.push_back(*pf / "nodejs");
  if (auto home = platform::home_dir()) {
    out.push_back(*home / ".local" / "bin");
    out.push_back(*home / "scoop" / "shims");
    out.push_back(*home / ".bun" / "bin");
    out.push_back(*home / ".cargo" / "bin");
    out.push_back(*home / "AppData" / "Roaming" / "npm");
  }
  return out;
}

std::optional<AgentLocation> locate_agent(const App& app, std::string_view kind) {
  if (auto saved = setting_get(app, fmt::format("agent.bin.{}", kind))) {
    std::string_view text = trim_unicode(*saved);
    fs::path p = to_path(text);
    if (usable_tool_path(text, p) && names_file(p)) return AgentLocation{p, agent_text::kSourceSetting};
  }
  if (auto path = cached_path())
    if (auto p = first_in(platform::split_search_path(*path), kind)) return AgentLocation{*p, agent_text::kSourcePath};
  if (auto p = first_in(common_agent_folders(), kind)) return AgentLocation{*p, agent_text::kSourceCommon};
  return std::nullopt;
}

std::vector<AgentProbe> agent_probe(const App& app) {
  std::vector<AgentProbe> out;
  for (std::string_view kind : kAgentKinds) {
    auto found = locate_agent(app, kind);
    if (found)
      out.push_back({std::string(kind), path_text(found->bin), std::string(found->source)});
    else
      out.push_back({std::string(kind), std::nullopt, ""});
  }
  return out;
}

}  // namespace velk
