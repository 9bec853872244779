/*
 * Reports which models each agent kind offers and which one the tool is configured with.
 * agent_models_in answers claude from a fixed list plus the "model" field of its settings file,
 * and any other kind from the codex model catalog plus config.toml. toml_top_string scans for
 * top-level quoted values and gives both the catalog's location and the current model.
 * codex_model_entry turns each catalog element into an entry.
 */
#include "agent/models.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "lib/text_file.hpp"
#include "lib/unicode_text.hpp"
#include "platform/process.hpp"

namespace velk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A fixed list: each id is what the tool is given, and each label is what the panel shows.
const ModelEntry kClaudeModels[] = {
    {"opus", "Opus"},
    {"sonnet", "Sonnet"},
    {"haiku", "Haiku"},
    {"fable", "Fable"},
};

std::optional<std::string> claude_current(const fs::path& home) {
  json doc = parse_strict_json(read_utf8_file(home / ".claude" / "settings.json"));
  // A missing or unreadable file, text that is not a JSON object, or a "model" that is not a text
  // all give none.
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("model");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

AgentModels codex_models(const fs::path& home) {
  AgentModels out;
  fs::path codex = home / ".codex";
  std::string config = read_utf8_file(codex / "config.toml").value_or("");

  fs::path model_file = codex / "models_cache.json";
  // A model_catalog_json setting replaces models_cache.json only when that file exists. A relative
  // value is taken under .codex, so "cat.json" becomes home/.codex/cat.json.
  if (auto catalog = toml_top_string(config, "model_catalog_json")) {
    fs::path p = to_path(*catalog);
    if (!p.is_absolute()) p = codex / p;
    std::error_code ec;
    if (fs::exists(p, ec)) model_file = p;
  }
  json doc = parse_strict_json(read_utf8_file(model_file));
  if (doc.is_object()) {
    auto it = doc.find("models");
    if (it != doc.end() && it->is_array())
      for (const json& element : *it)
        if (auto entry = codex_model_entry(element)) out.models.push_back(std::move(*entry));
  }
  out.current = toml_top_string(config, "model");
  return out;
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ModelEntry& m) {
  j = nlohmann::ordered_json::object();
  j["id"] = m.id;
  j["label"] = m.label;
}

void to_json(nlohmann::ordered_json& j, const AgentModels& m) {
  j = nlohmann::ordered_json::object();
  j["models"] = m.models;
  j["current"] = m.current ? nlohmann::ordered_json(*m.current) : nlohmann::ordered_json(nullptr);
}

std::optional<std::string> toml_top_string(std::string_view text, std::string_view key) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

    line = trim_unicode(line);
    // The first table header ends the top-level part, so a key that appears only after "[tui]"
    // gives none.
    if (line.starts_with('[')) return std::nullopt;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim_unicode(line.substr(0, eq)) != key) continue;
    std::string_view value = trim_unicode(line.substr(eq + 1));
    // An unquoted value gives none instead of going on. A quoted one runs to the next quote with
    // no escapes read, so `model = "o3" # x` gives "o3".
    if (!value.starts_with('"')) return std::nullopt;
    value.remove_prefix(1);
    return std::string(value.substr(0, value.find('"')));
  }
  return std::nullopt;
}

std::optional<ModelEntry> codex_model_entry(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto slug = value.find("slug");
  if (slug == value.end() || !slug->is_string()) return std::nullopt;
  // The slug doubles as the label until a display_name that is a text replaces it.
  ModelEntry e{slug->get<std::string>(), slug->get<std::string>()};
  if (auto name = value.find("display_name"); name != value.end() && name->is_string())
    e.label = name->get<std::string>();
  return e;
}

AgentModels agent_models_in(const std::optional<fs::path>& home, std::string_view kind) {
  if (kind == "claude") {
    AgentModels out;
    out.models.assign(std::begin(kClaudeModels), std::end(kClaudeModels));
    if (home) out.current = claude_current(*home);
    return out;
  }
  // Without a home folder, codex gets no models and no current one.
  if (!home) return {};
  return codex_models(*home);
}

AgentModels agent_models(const App&, std::string_view kind) { return agent_models_in(platform::home_dir(), kind); }

}  // namespace velk
