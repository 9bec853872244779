#pragma once
// Shared by the native suites: a temporary folder, and an isolated per-user environment
// (configuration, data and home folders) so no test touches the real user's files.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "lib/app.hpp"
#include "platform/dirs.hpp"

namespace velk::test {

// Environment variables on either system, in UTF-8 (Windows has no setenv, and its narrow
// functions would read the text in the system's code page).
void set_env(const std::string& k, const std::string& v);
void unset_env(const std::string& k);
std::optional<std::string> get_env(const std::string& k);

// Sets (or, without a value, unsets) one environment variable for its lifetime, then puts back
// what was there before, including its absence.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::string name) : name_(std::move(name)), old_(get_env(name_)) { unset_env(name_); }
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)), old_(get_env(name_)) {
    set_env(name_, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_)
      set_env(name_, *old_);
    else
      unset_env(name_);
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The separator between folders in PATH.
#ifdef _WIN32
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

// A path's text as UTF-8 on either system.
inline std::string utf8(const std::filesystem::path& p) {
  auto s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}
// A path from UTF-8 text on either system.
inline std::filesystem::path from_utf8(std::string_view s) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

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

// Whether the suites run under wine, which lacks a few of the system's features; a case that
// needs one of them ends as skipped there, with the reason.
bool under_wine();
#define VELK_SKIP_UNDER_WINE(reason) \
  if (::velk::test::under_wine()) GTEST_SKIP() << "under wine: " << reason

// Whether the process with this id has ended (or never was).
bool process_gone(int pid);

#ifdef _WIN32
// The folder of the running test program.
std::filesystem::path own_folder();
#endif

// Whether this system lets the tests make symbolic links (wine answers "not implemented").
inline bool symlinks_supported() {
  static const bool supported = [] {
    TempDir dir;
    std::error_code ec;
    std::filesystem::create_symlink(dir / "target", dir / "link", ec);
    return !ec;
  }();
  return supported;
}

// Ends the calling test as skipped where links cannot be made: what follows needs them.
#define VELK_NEEDS_SYMLINKS() \
  if (!::velk::test::symlinks_supported()) GTEST_SKIP() << "wine cannot create symbolic links"

// Whether `actual` is `prefix` and then an OS failure's text, "{wording} (os error N)". Here the
// wording is the C library's and is compared too; Windows words its texts in the language of the
// system, so there the form and the code `windows_code` are (any code where that is -1).
inline ::testing::AssertionResult os_error_is(const std::string& actual, const std::string& prefix,
                                              [[maybe_unused]] const std::string& posix_wording,
                                              [[maybe_unused]] int posix_code, [[maybe_unused]] int windows_code) {
#ifdef _WIN32
  static const std::regex form(R"((.+) \(os error (\d+)\))");
  std::smatch m;
  std::string rest = actual.starts_with(prefix) ? actual.substr(prefix.size()) : std::string();
  bool ok = actual.starts_with(prefix) && std::regex_match(rest, m, form) &&
            (windows_code < 0 || m[2] == std::to_string(windows_code)) && m[1].str().front() != ' ';
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << actual << "\" is not \"" << prefix << "{text} (os error "
                                       << (windows_code < 0 ? std::string("N") : std::to_string(windows_code)) << ")\"";
#else
  std::string expected = prefix + posix_wording + " (os error " + std::to_string(posix_code) + ")";
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << actual << "\" is not \"" << expected << "\"";
#endif
}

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

// Points the configuration and data folders (through the platform layer's override, which both
// systems honour) and the home folder into a fresh temporary folder for its lifetime.
class IsolatedUser {
 public:
  IsolatedUser() {
    std::filesystem::create_directories(root_ / "home");
    platform::override_base_dirs(root_ / "config", root_ / "data");
    set("XDG_CONFIG_HOME", root_ / "config");
    set("XDG_DATA_HOME", root_ / "data");
    set("HOME", root_ / "home");
    set("USERPROFILE", root_ / "home");  // the home folder on Windows
  }
  ~IsolatedUser() { platform::override_base_dirs({}, {}); }
  std::filesystem::path config_dir() const { return root_.path() / "config" / "com.velk-editor.app"; }
  std::filesystem::path data_dir() const { return root_.path() / "data" / "com.velk-editor.app"; }
  std::filesystem::path home() const { return root_.path() / "home"; }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  void set(const std::string& k, const std::filesystem::path& v) {
    saved_.push_back(std::make_unique<ScopedEnv>(k, utf8(v)));
  }
  TempDir root_;
  std::vector<std::unique_ptr<ScopedEnv>> saved_;
};

inline void init_app(App& app) { app.identifier = "com.velk-editor.app"; }

}  // namespace velk::test
