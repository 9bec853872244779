#pragma once
// The models the panel offers for each tool, and the one the tool is configured with, read from
// the tools' own files in the user's home folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"

namespace velk {

struct ModelEntry {
  std::string id;
  std::string label;
  bool operator==(const ModelEntry&) const = default;
};

struct AgentModels {
  std::vector<ModelEntry> models;
  std::optional<std::string> current;
};

void to_json(nlohmann::ordered_json& j, const ModelEntry& m);
void to_json(nlohmann::ordered_json& j, const AgentModels& m);

// Any kind other than "claude" is answered as codex. Never fails.
AgentModels agent_models(const App& app, std::string_view kind);
// The same with the home folder given (none: unknown).
AgentModels agent_models_in(const std::optional<std::filesystem::path>& home, std::string_view kind);

// The value of a top-level `key = "value"` line, before the first table header.
std::optional<std::string> toml_top_string(std::string_view text, std::string_view key);

// One element of the codex model file: needs a text "slug"; the label is "display_name" when it is
// a text.
std::optional<ModelEntry> codex_model_entry(const nlohmann::json& value);

}  // namespace velk
