#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace velk {

// A store file that exists but holds nothing readable reads as empty, and the next write replaces
// it. Before that write it is renamed to "<name>.bad" (the newest such file wins), so what may be
// the user's only copy of their data is not written over.
bool is_kept_aside_candidate(const std::filesystem::path& path);
std::expected<void, std::string> keep_aside(const std::filesystem::path& path);

}  // namespace velk
