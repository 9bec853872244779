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
#include "window/window_chrome.hpp"

namespace velk {

namespace {

using Args = ArgReader;
using Ctx = CallContext;
using nlohmann::ordered_json;

ordered_json settings_object(const Settings& s) {
  ordered_json out = ordered_json::object();
  for (auto& [k, v] : s) out[k] = v;
  return out;
}

constexpr CommandSpec kCommands[] = {
    // workspace

    // settings and files
    {"config_load", RunMode::Sync,
     [](Args&, Ctx& c) -> Reply { return settings_object(config_load(c.app)); }},
    {"config_write", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto key = a.str("key");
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
       auto resume = a.opt_str("resume");
       auto opts = a.opt<RunOpts>("opts", parse_run_opts);
       if (!a.ok()) return nullptr;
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
       return ordered_json(agent_models(c.app, kind));
     }},
    {"agent_sessions_read", RunMode::Sync,
     [](Args& a, Ctx& c) -> Reply {
       auto dir = a.str("dir");
       if (!a.ok()) return nullptr;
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

    // window
    {"window_chrome", RunMode::SyncGui,
     [](Args& a, Ctx& c) -> Reply {
       auto caption = a.str("caption");
       auto text = a.str("text");
       if (!a.ok()) return nullptr;
       window_chrome(c.window, caption, text);
       return nullptr;
     }},
};

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

}  // namespace velk
