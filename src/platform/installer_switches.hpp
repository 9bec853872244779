#pragma once
// The command-line switches that make an update package's installer run in the manifest's
// install mode. Each installer kind has its own: msiexec knows /passive, /qb and /quiet; the
// NSIS installers of the releases know /S (silent) and read /P for a progress-only run, and show
// their own pages otherwise.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::platform {

enum class InstallerKind { Msi, Nsis };

// The kind a package is, by its extension (".msi" or ".exe", any letter case); none for others.
std::optional<InstallerKind> installer_kind(const std::filesystem::path& package);

// The switches for `mode` ("passive", "basicUi" or "quiet"); none for a mode the kind has no
// switch for, so the installer runs with its ordinary pages.
std::vector<std::string> installer_switches(InstallerKind kind, std::string_view mode);

// How a package's installer is started: an absolute program path and its arguments, each in the
// system's native text. An .msi goes through msiexec.exe in `system_dir` (the system folder): a
// bare name would be looked up in the program's own folder and the working folder first. An .exe
// package is the program itself.
struct InstallerLaunch {
  std::filesystem::path program;
  std::vector<std::filesystem::path::string_type> arguments;
};
InstallerLaunch installer_launch(InstallerKind kind, const std::filesystem::path& package, std::string_view mode,
                                 const std::filesystem::path& system_dir);

}  // namespace velk::platform
