#pragma once
// Folders and entries of the workspace: create, rename, move, delete, show in the file manager.
#include <expected>
#include <string>

namespace velk::vault {

std::expected<std::string, std::string> dir_create(const std::string& dir, const std::string& parent,
                                                   const std::string& name);
std::expected<std::string, std::string> entry_rename(const std::string& dir, const std::string& path,
                                                     const std::string& name);
std::expected<std::string, std::string> entry_move(const std::string& dir, const std::string& path,
                                                   const std::string& to_parent);
std::expected<void, std::string> entry_delete(const std::string& dir, const std::string& path);
std::expected<void, std::string> entry_reveal(const std::string& dir, const std::string& path);

}  // namespace velk::vault
