#pragma once
// The desktop shell: a builder that takes the facilities, the shared states, the command
// dispatcher and the setup step, then runs the application from a context built from the
// manifest. It knows nothing of workspaces or agents.
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/dispatch.hpp"
#include "shell/capabilities.hpp"
#include "shell/facility.hpp"
#include "shell/manifest.hpp"

namespace velk::shell {

// What the build step consumes: the manifest's settings and the capability list. The page's
// files stay in the embedded table and are served from there.
struct Context {
  AppManifest manifest;
  CapabilityList capabilities;
};

std::expected<Context, std::string> build_context();

class MainWindow;

// The running application as the setup step sees it.
struct RunningApp {
  App& app;
  const Context& context;
  FacilityRegistry& facilities;
  MainWindow& window;
};

enum class FacilityKind { Dialog, Clipboard, Http, Opener, Process };

class Builder {
 public:
  Builder& facility(FacilityKind kind) {
    facilities_.push_back(kind);
    return *this;
  }
  Builder& manage(App& app) {
    app_ = &app;
    return *this;
  }
  // The commands the page may call by name.
  Builder& commands(std::span<const CommandEntry> table) {
    commands_ = table;
    return *this;
  }
  Builder& setup(std::function<std::expected<void, std::string>(RunningApp&)> fn) {
    setup_ = std::move(fn);
    return *this;
  }
  // Builds the application and serves its event loop until the last window closes; then the
  // process exits. A failure to build or run is fatal.
  [[noreturn]] void run(int argc, char** argv, Context context);

 private:
  std::vector<FacilityKind> facilities_;
  App* app_ = nullptr;
  std::span<const CommandEntry> commands_;
  std::function<std::expected<void, std::string>(RunningApp&)> setup_;
};

}  // namespace velk::shell
