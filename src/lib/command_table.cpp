// The program's own commands: name, where it runs, and how its arguments are read, in the order
// each handler takes them. A command not listed here answers "Command {} not found".
#include "agent/locate.hpp"
#include "agent/models.hpp"
#include "agent/run_opts.hpp"
#include "agent/runs.hpp"
#include "agent/sessions.hpp"
#include "config/file_save.hpp"
#include "config/settings.hpp"
#include "lib/dispatch.hpp"
#include "themes/themes.hpp"
#include "vault/drafts.hpp"
#include "vault/entries.hpp"
#include "vault/images.hpp"
#include "vault/listing.hpp"
#include "vault/prefs.hpp"
#include "vault/watch.hpp"
#include "window/window_chrome.hpp"

namespace velk {

namespace {

using Args = ArgReader;
using Ctx = CallContext;
using nlohmann::ordered_json;

// Copies each setting into a JSON object. Settings is a std::map and ordered_json keeps insertion
// order, so the reply lists keys in byte order: keys inserted as "b" then "a" come out as
// {"a":…,"b":…}. Every value stays a JSON string.
ordered_json settings_object(const Settings& s) {
  ordered_json out = ordered_json::object();
  for (auto& [k, v] : s) out[k] = v;
  return out;
}

// Each entry is a name, a run mode and a handler. The handler reads its arguments through the
// ArgReader in the order written and checks ok() once, after the last read. The nullptr returned
// on a failed read is only a placeholder; the reader's error() holds the rejection text naming the
// first bad key.
constexpr CommandSpec kCommands[] = {
    // workspace
    {"vault_load", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       // Checking once after all reads is enough: after the first missing or mistyped key, every
       // later read returns a default without touching the error. A call lacking "dir" is refused
       // on "dir".
       if (!a.ok()) return nullptr;
       return vault::vault_load(c.app, dir);
     }},
    {"vault_tree", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       if (!a.ok()) return nullptr;
       auto tree = vault::vault_tree(dir);
       // The listing's error text is passed through unchanged; only a successful tree is turned
       // into JSON by tree_to_json.
       if (!tree) return std::unexpected(std::move(tree.error()));
       return vault::tree_to_json(std::move(*tree));
     }},
    {"vault_watch", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       if (!a.ok()) return nullptr;
       // The app's shared WatchState is passed along, so whichever watcher it holds is reached
       // under its mutex.
       return to_reply(vault::vault_watch(c.app, c.app.watch, dir));
     }},
    {"vault_remember", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       if (!a.ok()) return nullptr;
       return to_reply(vault::vault_remember(c.app, dir));
     }},
    {"vault_recall", RunMode::Sync,
     [](Args&, Ctx& c) -> Reply {
       // Takes no arguments. Having no remembered directory answers JSON null, not an error.
       auto dir = vault::vault_recall(c.app);
       return dir ? ordered_json(std::move(*dir)) : ordered_json(nullptr);
     }},
    {"draft_read", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto id = a.str("id");
       if (!a.ok()) return nullptr;
       return to_reply(vault::draft_read(dir, id));
     }},
    {"draft_write", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto id = a.str("id");
       auto content = a.str("content");
       // ArgReader::num accepts any JSON number, integer or floating point, and hands it over as a
       // double.
       auto base = a.num("baseUpdatedAt");
       if (!a.ok()) return nullptr;
       return to_reply(vault::draft_write(dir, id, content, base));
     }},
    {"draft_create", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto parent = a.str("parent");
       auto name = a.str("name");
       auto content = a.str("content");
       if (!a.ok()) return nullptr;
       return to_reply(vault::draft_create(dir, parent, name, content));
     }},
    {"dir_create", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto parent = a.str("parent");
       auto name = a.str("name");
       if (!a.ok()) return nullptr;
       return to_reply(vault::dir_create(dir, parent, name));
     }},
    {"entry_rename", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto path = a.str("path");
       auto name = a.str("name");
       if (!a.ok()) return nullptr;
       return to_reply(vault::entry_rename(dir, path, name));
     }},
    {"entry_move", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto path = a.str("path");
       auto to_parent = a.str("toParent");
       if (!a.ok()) return nullptr;
       return to_reply(vault::entry_move(dir, path, to_parent));
     }},
    {"entry_delete", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto path = a.str("path");
       if (!a.ok()) return nullptr;
       return to_reply(vault::entry_delete(dir, path));
     }},
    {"entry_reveal", RunMode::Async,
     [](Args& a, Ctx&) -> Reply {
       // Async: this runs on the worker pool, concurrently with the serial Sync commands.
       auto dir = a.str("dir");
       auto path = a.str("path");
       if (!a.ok()) return nullptr;
       return to_reply(vault::entry_reveal(dir, path));
     }},
    {"image_read", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto path = a.str("path");
       if (!a.ok()) return nullptr;
       return to_reply(vault::image_read(dir, path));
     }},
    {"image_write", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto name = a.str("name");
       auto data_url = a.str("dataUrl");
       if (!a.ok()) return nullptr;
       return to_reply(vault::image_write(dir, name, data_url));
     }},
    {"image_delete", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto dir = a.str("dir");
       auto path = a.str("path");
       if (!a.ok()) return nullptr;
       return to_reply(vault::image_delete(dir, path));
     }},
    {"prefs_write", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       // value() accepts a JSON value of any type, so checking the shape of "prefs" is left to
       // prefs_write.
       auto prefs = a.value("prefs");
       if (!a.ok()) return nullptr;
       return to_reply(vault::prefs_write(c.app, dir, prefs));
     }},

    // settings and files
    {"config_load", RunMode::Sync,
     [](Args&, Ctx& c) -> Reply { return settings_object(config_load(c.app)); }},
    {"config_write", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto key = a.str("key");
       // Both key and value must be JSON strings. A numeric "value" such as 5 is refused with an
       // invalid-type reason naming "value".
       auto value = a.str("value");
       if (!a.ok()) return nullptr;
       return to_reply(config_write(c.app, key, value));
     }},
    {"config_remove", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto key = a.str("key");
       if (!a.ok()) return nullptr;
       return to_reply(config_remove(c.app, key));
     }},
    {"file_save", RunMode::Sync,
     [](Args& a, Ctx&) -> Reply {
       auto path = a.str("path");
       // The bytes come from the call's ByteArgs when they travelled apart from the JSON text.
       // Otherwise they are read from a JSON array whose elements are integers from 0 to 255.
       auto bytes = a.bytes("bytes");
       if (!a.ok()) return nullptr;
       return to_reply(file_save(path, bytes));
     }},

    // agent
    {"agent_run", RunMode::Async,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       auto kind = a.str("kind");
       auto prompt = a.str("prompt");
       // "resume" and "opts" are optional: absent or null give nullopt. Any refusal from
       // parse_run_opts becomes the error for "opts".
       auto resume = a.opt_str("resume");
       auto opts = a.opt<RunOpts>("opts", parse_run_opts);
       // A repeated option field is gone once the arguments are parsed: only the raw text shows it.
       if (a.ok() && opts)
         if (auto dup = run_opts_duplicate_field(c.raw_args)) a.reject("opts", *dup);
       // This single check also covers the rejection for a duplicated option field. reject never
       // replaces an earlier key's error, so the first bad key is still the one named.
       if (!a.ok()) return nullptr;
       // The shared AgentState is passed along, so the map of runs is reached under its mutex.
       return to_reply(agent_run(c.app, c.app.agents, dir, kind, prompt, resume, opts));
     }},
    {"agent_stop", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto run_id = a.str("runId");
       if (!a.ok()) return nullptr;
       return to_reply(agent_stop(c.app.agents, run_id));
     }},
    {"agent_probe", RunMode::Async,
     [](Args&, Ctx& c) -> Reply { return ordered_json(agent_probe(c.app)); }},
    {"agent_models", RunMode::Async,
     [](Args& a, Ctx& c) -> Reply {
       auto kind = a.str("kind");
       if (!a.ok()) return nullptr;
       // The result is wrapped straight into JSON with no error path; whatever agent_models
       // returns is the answer.
       return ordered_json(agent_models(c.app, kind));
     }},
    {"agent_sessions_read", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       if (!a.ok()) return nullptr;
       // As with agent_models, the sessions read here become the reply as a plain value, never as
       // an error.
       return ordered_json(agent_sessions_read(c.app, dir));
     }},
    {"agent_sessions_write", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       auto sessions = a.value("sessions");
       if (!a.ok()) return nullptr;
       return to_reply(agent_sessions_write(c.app, dir, sessions));
     }},

    // themes
    {"themes_read", RunMode::Sync, [](Args&, Ctx& c) -> Reply { return themes_read(c.app); }},
    {"themes_guide_write", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto text = a.str("text");
       if (!a.ok()) return nullptr;
       return to_reply(themes_guide_write(c.app, text));
     }},
    {"theme_delete", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto id = a.str("id");
       if (!a.ok()) return nullptr;
       return to_reply(theme_delete(c.app, id));
     }},

    // window
    {"window_chrome", RunMode::SyncGui,
     [](Args& a, Ctx& c) -> Reply {
       auto caption = a.str("caption");
       auto text = a.str("text");
       if (!a.ok()) return nullptr;
       // SyncGui puts this call on the GUI thread. c.window carries the native handle of the
       // window whose page made the call. The reply is always null.
       window_chrome(c.window, caption, text);
       return nullptr;
     }},
};

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const CommandSpec> command_table() { return kCommands; }

}  // namespace velk
