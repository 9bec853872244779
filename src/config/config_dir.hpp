#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/app.hpp"

namespace velk {

// The configuration directory (created with its parents) joined with one file name of a module.
// Every module that keeps a file there goes through this, reading operations included.
std::expected<std::filesystem::path, std::string> config_file_path(const App& app, std::string_view file_name);

// The directory itself, created with its parents.
std::expected<std::filesystem::path, std::string> config_dir(const App& app);

}  // namespace velk
