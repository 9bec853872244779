// Start-up: the shell's facilities, the shared states, the dispatcher and the setup step, then
// the application context built on its own thread, then the event loop.
#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "agent/path_cache.hpp"
#include "app/command_table.hpp"
#include "platform/big_stack.hpp"
#include "shell/app_shell.hpp"
#include "shell/facilities.hpp"
#include "themes/themes_watch.hpp"
#include "update/updater_facility.hpp"

namespace velk {

namespace {

std::expected<void, std::string> setup_app(shell::RunningApp& running) {
  auto updater = shell::updater_facility(running.context.manifest, running.app.emit);
  if (!updater) return std::unexpected(updater.error());
  running.facilities.add(std::move(*updater));
  if (auto t = start_path_cache_thread(); !t) {
    std::fprintf(stderr, "%s\n", t.error().c_str());
    std::abort();
  }
  start_themes_watch(running.app);
  return {};
}

// The context, with every page asset it describes, is built on a thread of its own with an 8 MiB
// stack, and start-up waits for it.
shell::Context build_context_on_big_stack() {
  constexpr size_t kStack = 8 * 1024 * 1024;
  std::optional<std::expected<shell::Context, std::string>> result;
  if (!platform::run_with_stack(kStack, [&] { result = shell::build_context(); })) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::abort();
  }
  if (!result || !*result) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n",
                 result ? result->error().c_str() : "no result");
    std::exit(101);
  }
  return std::move(**result);
}

}  // namespace

void run(int argc, char** argv) {
  static App app;  // lives until the process ends
  shell::Builder builder;
  builder.facility(shell::FacilityKind::Dialog)
      .facility(shell::FacilityKind::Clipboard)
      .facility(shell::FacilityKind::Http)
      .facility(shell::FacilityKind::Opener)
      .facility(shell::FacilityKind::Process);
  builder.manage(app);  // WatchState, AgentState and ThemeWatch, each empty
  builder.commands(command_table());
  builder.setup(setup_app);
  shell::Context context = build_context_on_big_stack();
  app.identifier = context.manifest.identifier;
  builder.run(argc, argv, std::move(context));
}

}  // namespace velk
