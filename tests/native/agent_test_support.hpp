#pragma once
// Shared by the agent and theme suites: an App whose events are recorded, stand-in agent tools
// (shell scripts here, batch files on Windows), and a search path pointed at them for the length of a test.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "agent/path_cache.hpp"
#include "lib/app.hpp"
#include "test_support.hpp"

namespace velk::test {

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
};

class EventLog {
 public:
  void add(std::string_view name, const std::string& payload) {
    {
      std::lock_guard g(lock_);
      events_.push_back({std::string(name), nlohmann::json::parse(payload)});
    }
    changed_.notify_all();
  }
  std::vector<RecordedEvent> events() const {
    std::lock_guard g(lock_);
    return events_;
  }
  // Waits until `done` holds for the events so far; false after the timeout.
  bool wait_for(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    std::unique_lock g(lock_);
    return changed_.wait_for(g, timeout, [&] { return done(events_); });
  }

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
};

// The run threads are detached and may outlive a test by a moment, as they outlive nothing in the
// application: the App they hold is never destroyed.
inline App& recording_app(std::shared_ptr<EventLog> log) {
  App* app = new App;
  init_app(*app);
  app->emit = [log](std::string_view name, std::string payload) { log->add(name, payload); };
  return *app;
}

inline std::filesystem::path write_script(const std::filesystem::path& path, const std::string& body) {
  write_text(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
  return path;
}

// A stand-in tool named `kind` in `folder`: a shell script with `sh_body` here; on Windows the
// batch file `kind`.cmd with `cmd_body`, in the shape a package manager installs such a tool.
inline std::filesystem::path write_tool(const std::filesystem::path& folder, const std::string& kind,
                                        [[maybe_unused]] const std::string& sh_body,
                                        [[maybe_unused]] const std::string& cmd_body) {
#ifdef _WIN32
  std::filesystem::path p = folder / (kind + ".cmd");
  write_text(p, "@echo off\r\n" + cmd_body);
  return p;
#else
  return write_script(folder / kind, sh_body);
#endif
}

// A batch line that hands the batch file's arguments to the stand-in program in `mode` (see
// stand_in/stand_in_tool.cpp) and ends with its exit code. Windows only; empty here.
inline std::string stand_in([[maybe_unused]] const std::string& mode) {
#ifdef _WIN32
  return "\"" + utf8(own_folder() / "velk_stand_in_tool.exe") + "\" " + mode + " %*\r\nexit /b %errorlevel%\r\n";
#else
  return {};
#endif
}

// Puts `folder` in front of the search path and refreshes the agent runner's cache; restores both.
class SearchPathFront {
 public:
  explicit SearchPathFront(const std::filesystem::path& folder) {
    old_ = get_env("PATH").value_or("/usr/bin:/bin");
    value_ = utf8(folder) + kPathListSeparator + old_;
    velk::test::set_env("PATH", value_.c_str());
    refresh_path_cache();
  }
  ~SearchPathFront() {
    velk::test::set_env("PATH", old_.c_str());
    refresh_path_cache();
  }
  const std::string& value() const { return value_; }

 private:
  std::string old_, value_;
};

}  // namespace velk::test
