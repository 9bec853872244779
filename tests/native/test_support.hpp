#pragma once
// Shared by the native suites: a temporary folder, and an isolated per-user environment
// (configuration, data and home folders) so no test touches the real user's files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "lib/app.hpp"

namespace velk::test {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("velk-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points XDG_CONFIG_HOME, XDG_DATA_HOME and HOME into a fresh temporary folder for its lifetime.
class IsolatedUser {
 public:
  IsolatedUser() {
    std::filesystem::create_directories(root_ / "home");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_DATA_HOME", root_ / "data");
    set("HOME", root_ / "home");
  }
  ~IsolatedUser() {
    for (auto& [k, v] : saved_) {
      if (v.empty())
        ::unsetenv(k.c_str());
      else
        ::setenv(k.c_str(), v.c_str(), 1);
    }
  }
  std::filesystem::path config_dir() const { return root_.path() / "config" / "com.velk-editor.app"; }
  std::filesystem::path data_dir() const { return root_.path() / "data" / "com.velk-editor.app"; }
  std::filesystem::path home() const { return root_.path() / "home"; }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  void set(const std::string& k, const std::filesystem::path& v) {
    const char* old = std::getenv(k.c_str());
    saved_.emplace_back(k, old ? old : "");
    ::setenv(k.c_str(), v.c_str(), 1);
  }
  TempDir root_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

inline void init_app(App& app) { app.identifier = "com.velk-editor.app"; }

}  // namespace velk::test
