// The program's own commands: name, where it runs, its arguments by key and kind in the order they
// are read, and the handler. A command not listed here answers "Command {} not found".
#include "app/command_table.hpp"

#include "agent/locate.hpp"
#include "agent/models.hpp"
#include "agent/run_opts.hpp"
#include "agent/runs.hpp"
#include "agent/sessions.hpp"
#include "config/file_save.hpp"
#include "config/settings.hpp"
#include "lib/command_bind.hpp"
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

using namespace bind;
using Ctx = CallContext;
using S = const std::string&;
using nlohmann::ordered_json;

// agent_run's options. A repeated option field is gone once the arguments are parsed: only the raw
// text shows it.
struct RunOptsArg {
  using type = std::optional<RunOpts>;
  // Declares the argument optional, in line with type being std::optional<RunOpts>.
  static constexpr ArgKind kind = ArgKind::Opt;
  // Parses the key with parse_run_opts. Only when that succeeded and gave options does it check
  // the raw argument text for a field given twice, because the parsed object keeps just one value
  // per field. A duplicate is reported through reject under the same key, and the parsed options
  // are still returned, so the reader's state and not the return value carries the failure.
  static type read(ArgReader& a, std::string_view key, const Ctx& c) {
    auto opts = a.opt<RunOpts>(key, parse_run_opts);
    if (a.ok() && opts)
      if (auto dup = run_opts_duplicate_field(c.raw_args)) a.reject(key, *dup);
    return opts;
  }
};

// Copies each setting into an ordered_json, which keeps insertion order, so the page sees the keys
// in the order Settings iterates them.
ordered_json settings_object(const Settings& s) {
  ordered_json out = ordered_json::object();
  for (auto& [k, v] : s) out[k] = v;
  return out;
}

// Wraps vault_tree so the lambda has one return type: the error text moves into the Reply's error,
// and a tree becomes JSON through tree_to_json.
Reply tree_reply(S dir, const std::optional<std::string>& path) {
  auto tree = vault::vault_tree(dir, path);
  if (!tree) return std::unexpected(std::move(tree.error()));
  return vault::tree_to_json(std::move(*tree));
}

// Short names for the table. The Async entries are agent_run, entry_reveal, agent_probe and
// agent_models, and SyncGui is used only by window_chrome, whose handler takes the window from the
// context.
constexpr RunMode Sync = RunMode::Sync, SyncGui = RunMode::SyncGui, Async = RunMode::Async;

// Each entry binds its descriptors to the handler's parameters after the context, in order, so a
// new argument must be added in both places at the same position. The key is the page's name, so
// toParent feeds `to` and baseUpdatedAt feeds `base`. The array holds 31 entries.
constexpr CommandEntry kCommands[] = {
    // workspace
    command(
        "vault_load", Sync, [](Ctx& c, S dir) -> Reply { return vault::vault_load(c.app, dir); }, str("dir")),
    command(
        "vault_tree", Sync, [](Ctx&, S dir, const std::optional<std::string>& path) { return tree_reply(dir, path); },
        str("dir"), opt_str("path")),
    command(
        "vault_watch", Sync, [](Ctx& c, S dir) { return vault::vault_watch(c.app, c.app.watch, dir); }, str("dir")),
    command(
        "vault_remember", Sync, [](Ctx& c, S dir) { return vault::vault_remember(c.app, dir); }, str("dir")),
    command("vault_recall", Sync,
            [](Ctx& c) {
              // A missing remembered folder is not an error: it answers JSON null, and otherwise
              // the folder string.
              auto dir = vault::vault_recall(c.app);
              return dir ? ordered_json(std::move(*dir)) : ordered_json(nullptr);
            }),
    command(
        "draft_read", Sync, [](Ctx&, S dir, S id) { return vault::draft_read(dir, id); }, str("dir"), str("id")),
    command(
        "draft_write", Sync,
        [](Ctx&, S dir, S id, S content, double base, const std::optional<std::string>& base_stamp,
           const std::optional<std::string>& base_digest) {
          // The base timestamp arrives through num as a double, and the stamp and digest may each
          // be absent; they are passed on as optionals.
          return vault::draft_write(dir, id, content, base, base_stamp, base_digest);
        },
        str("dir"), str("id"), str("content"), num("baseUpdatedAt"), opt_str("baseStamp"), opt_str("baseDigest")),
    command(
        "draft_create", Sync,
        [](Ctx&, S dir, S parent, S name, S content) { return vault::draft_create(dir, parent, name, content); },
        str("dir"), str("parent"), str("name"), str("content")),
    command(
        "dir_create", Sync, [](Ctx&, S dir, S parent, S name) { return vault::dir_create(dir, parent, name); },
        str("dir"), str("parent"), str("name")),
    command(
        "entry_rename", Sync, [](Ctx&, S dir, S path, S name) { return vault::entry_rename(dir, path, name); },
        str("dir"), str("path"), str("name")),
    command(
        "entry_move", Sync, [](Ctx&, S dir, S path, S to) { return vault::entry_move(dir, path, to); }, str("dir"),
        str("path"), str("toParent")),
    command(
        "entry_delete", Sync, [](Ctx&, S dir, S path) { return vault::entry_delete(dir, path); }, str("dir"),
        str("path")),
    command(
        "entry_reveal", Async, [](Ctx&, S dir, S path) { return vault::entry_reveal(dir, path); }, str("dir"),
        str("path")),
    command(
        "image_read", Sync, [](Ctx&, S dir, S path) { return vault::image_read(dir, path); }, str("dir"), str("path")),
    command(
        "image_write", Sync, [](Ctx&, S dir, S name, S url) { return vault::image_write(dir, name, url); }, str("dir"),
        str("name"), str("dataUrl")),
    command(
        "image_delete", Sync, [](Ctx&, S dir, S path) { return vault::image_delete(dir, path); }, str("dir"),
        str("path")),
    command(
        "prefs_write", Sync,
        [](Ctx& c, S dir, const nlohmann::json& prefs) { return vault::prefs_write(c.app, dir, prefs); }, str("dir"),
        value("prefs")),

    // settings and files
    command("config_load", Sync, [](Ctx& c) { return settings_object(config_load(c.app)); }),
    command(
        "config_write", Sync, [](Ctx& c, S key, S value) { return config_write(c.app, key, value); }, str("key"),
        str("value")),
    command(
        "config_remove", Sync, [](Ctx& c, S key) { return config_remove(c.app, key); }, str("key")),
    command(
        "file_save", Sync, [](Ctx&, S path, const std::vector<std::uint8_t>& data) { return file_save(path, data); },
        str("path"), bytes("bytes")),

    // agent
    command(
        "agent_run", Async,
        [](Ctx& c, S dir, S kind, S prompt, const std::optional<std::string>& resume,
           const std::optional<RunOpts>& opts) {
          // The run registry is the app's own agents member, so agent_run receives both the whole
          // app and that state; agent_stop below uses the same registry.
          return agent_run(c.app, c.app.agents, dir, kind, prompt, resume, opts);
        },
        str("dir"), str("kind"), str("prompt"), opt_str("resume"), arg<RunOptsArg>("opts")),
    command(
        "agent_stop", Sync, [](Ctx& c, S run_id) { return agent_stop(c.app.agents, run_id); }, str("runId")),
    command("agent_probe", Async, [](Ctx& c) { return agent_probe(c.app); }),
    command(
        "agent_models", Async, [](Ctx& c, S kind) { return agent_models(c.app, kind); }, str("kind")),
    command(
        "agent_sessions_read", Sync, [](Ctx& c, S dir) { return agent_sessions_read(c.app, dir); }, str("dir")),
    command(
        "agent_sessions_write", Sync,
        [](Ctx& c, S dir, const nlohmann::json& sessions) { return agent_sessions_write(c.app, dir, sessions); },
        str("dir"), value("sessions")),

    // themes
    command("themes_read", Sync, [](Ctx& c) -> Reply { return themes_read(c.app); }),
    command(
        "themes_guide_write", Sync, [](Ctx& c, S text) { return themes_guide_write(c.app, text); }, str("text")),
    command(
        "theme_delete", Sync, [](Ctx& c, S id) { return theme_delete(c.app, id); }, str("id")),

    // window
    command(
        "window_chrome", SyncGui, [](Ctx& c, S caption, S text) { window_chrome(c.window, caption, text); },
        str("caption"), str("text")),
};

}  // namespace

// Returns a view of the constexpr table. It refers to static storage, so callers may keep it for
// the program's lifetime without copying.
std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace velk
