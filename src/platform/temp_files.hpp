#pragma once
// Names of the temporary files a whole-file write leaves beside its target while it runs, and
// the clean-up of those a killed process left behind. The names are hidden and end in a fixed
// tag, so the workspace listing and watcher can pass over them and nobody takes them for a draft.
#include <filesystem>
#include <string_view>

namespace velk::platform {

// A fresh temporary name in the folder of `path`: "." + its file name + ".velk-tmp-" + digits.
std::filesystem::path temp_path_beside(const std::filesystem::path& path);

// Whether a file name has the form temp_path_beside gives.
bool is_temp_name(std::string_view name);

// The first time this process writes into `folder`, removes the temporary files of ours in it
// that are old enough to belong to no write still running. Failures are ignored: the write that
// follows is what matters.
void sweep_stale_temps(const std::filesystem::path& folder);

}  // namespace velk::platform
