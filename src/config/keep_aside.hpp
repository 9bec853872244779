#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace velk {

// A store file that holds nothing readable reads as empty, and the next write replaces it. Before
// that write it is renamed to "<name>.bad" (the newest such file wins), so what may be the user's
// only copy of their data is not written over. Anything but a file under the name (nothing, a
// folder) is left as it is, for the write to fail on or create.
std::expected<void, std::string> keep_aside(const std::filesystem::path& path);

}  // namespace velk
