#include "agent/sessions.hpp"

#include <fmt/format.h>

#include "agent/agent_texts.hpp"
#include "lib/text_file.hpp"
#include "config/config_dir.hpp"
#include "config/keep_aside.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"

namespace velk {

using nlohmann::json;

std::expected<std::filesystem::path, std::string> sessions_file(const App& app) {
  return config_file_path(app, "agent-sessions.json");
}

namespace {

struct StoredSessions {
  json doc = json::object();
  bool unreadable = false;  // the file holds no sessions map (or is missing)
};

StoredSessions read_stored(const App& app) {
  StoredSessions out;
  auto path = sessions_file(app);
  if (!path) return out;
  out.unreadable = true;
  json doc = parse_strict_json(read_utf8_file(*path));
  if (doc.is_discarded() || !doc.is_object()) return out;
  out.doc = std::move(doc);
  out.unreadable = false;
  return out;
}

}  // namespace

json read_sessions(const App& app) { return read_stored(app).doc; }

json agent_sessions_read(const App& app, const std::string& dir) {
  json all = read_sessions(app);
  auto it = all.find(dir);
  return it == all.end() ? json(nullptr) : *it;
}

std::expected<void, std::string> agent_sessions_write(const App& app, const std::string& dir, const json& sessions) {
  StoredSessions stored = read_stored(app);
  json& all = stored.doc;
  all[dir] = sessions;
  // nlohmann::json keeps object keys sorted at every level, the stored records included.
  std::string text = all.dump(2);
  auto path = sessions_file(app);
  if (!path) return std::unexpected(path.error());
  // Another workspace's history may be in the unreadable file: it stays beside the new one.
  if (stored.unreadable)
    if (auto kept = keep_aside(*path); !kept)
      return std::unexpected(fmt::format(fmt::runtime(agent_text::kSessionsWrite), kept.error()));
  if (auto w = platform::replace_file(*path, text); !w)
    return std::unexpected(fmt::format(fmt::runtime(agent_text::kSessionsWrite), platform::os_error_text(w.error())));
  return {};
}

}  // namespace velk
