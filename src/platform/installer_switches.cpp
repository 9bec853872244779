/*
 * Works out how an update package's installer is started: installer_kind picks Msi or Nsis from
 * the file extension, installer_switches looks up the switches for an install mode in a fixed
 * table, and installer_launch joins the two into a program path and an argument list. Only
 * installer_launch calls another function here.
 */
#include "platform/installer_switches.hpp"

namespace velk::platform {

std::optional<InstallerKind> installer_kind(const std::filesystem::path& package) {
  std::string ext;
  // Lowercases ASCII letters only, so ".MSI" and ".Exe" both match; a package with no extension
  // gives an empty string and no kind.
  for (char c : package.extension().string()) ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".msi") return InstallerKind::Msi;
  if (ext == ".exe") return InstallerKind::Nsis;
  return std::nullopt;
}

std::vector<std::string> installer_switches(InstallerKind kind, std::string_view mode) {
  struct Row {
    InstallerKind kind;
    std::string_view mode;
    std::vector<std::string> switches;
  };
  static const Row table[] = {
      {InstallerKind::Msi, "passive", {"/passive"}}, {InstallerKind::Msi, "basicUi", {"/qb"}},
      {InstallerKind::Msi, "quiet", {"/quiet"}},     {InstallerKind::Nsis, "passive", {"/P"}},
      {InstallerKind::Nsis, "quiet", {"/S"}},
  };
  // The first row with the same kind and mode wins. For example, Nsis with "basicUi" matches no
  // row and gets no switches.
  for (const Row& r : table)
    if (r.kind == kind && r.mode == mode) return r.switches;
  return {};
}

InstallerLaunch installer_launch(InstallerKind kind, const std::filesystem::path& package, std::string_view mode,
                                 const std::filesystem::path& system_dir) {
  InstallerLaunch launch;
  if (kind == InstallerKind::Msi) {
    launch.program = system_dir / "msiexec.exe";
    // For example, "app.msi" in "passive" mode ends up as msiexec.exe with the arguments "/i",
    // "app.msi", "/passive".
    launch.arguments = {std::filesystem::path("/i").native(), package.native()};
  } else {
    // The .exe is started directly, so its arguments are only the switches.
    launch.program = package;
  }
  for (const std::string& s : installer_switches(kind, mode))
    launch.arguments.push_back(std::filesystem::path(s).native());  // the switches are ASCII
  return launch;
}

}  // namespace velk::platform
