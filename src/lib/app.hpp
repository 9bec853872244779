#pragma once
// The running application as command handlers see it: where its files live, how it tells the
// page about changes, and the shared states registered at start-up.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

namespace platform {
class FolderWatch;
}
struct AgentRun;

// Sends one named event with a JSON payload to the page. Callable from any thread; events sent
// from one thread arrive in the order that thread sent them.
using EventSink = std::function<void(std::string_view name, std::string payload_json)>;

struct WatchState {
  std::mutex lock;
  std::shared_ptr<platform::FolderWatch> watcher;
};

struct ThemeWatch {
  std::mutex lock;
  std::shared_ptr<platform::FolderWatch> watcher;
};

struct AgentState {
  std::mutex lock;
  std::map<std::string, std::shared_ptr<AgentRun>> runs;
};

struct App {
  std::string identifier;  // also the configuration directory's folder name
  EventSink emit;
  WatchState watch;
  AgentState agents;
  ThemeWatch themes;

  void emit_event(std::string_view name, const nlohmann::ordered_json& payload) const {
    if (emit) emit(name, payload.dump());
  }
};

// The window whose page made a call. On Windows the handle is the HWND.
struct WindowRef {
  std::uintptr_t native_handle = 0;
};

}  // namespace velk
