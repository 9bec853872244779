// An .msi package goes through msiexec; an .exe package is one of the releases' NSIS installers.
// Each gets the switches its kind understands for the install mode.
#include "platform/update_install.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/installer_switches.hpp"
#include "platform/os_error.hpp"

namespace velk::platform {

namespace {

std::filesystem::path system_folder() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::filesystem::path(std::wstring(dir, n))
                               : std::filesystem::path(L"C:\\Windows\\System32");
}

}  // namespace

std::expected<void, std::string> start_update_installer(const std::filesystem::path& package,
                                                        std::string_view install_mode) {
  auto kind = installer_kind(package);
  if (!kind)
    return std::unexpected("installing this kind of update package is not supported: " + package.extension().string());
  InstallerLaunch launch = installer_launch(*kind, package, install_mode, system_folder());
  std::wstring file = launch.program.wstring(), params;
  for (const std::wstring& a : launch.arguments) {
    if (!params.empty()) params += L' ';
    // Only the package's path may hold spaces; the switches never do.
    params += a.find(L' ') == std::wstring::npos && a != package.native() ? a : L"\"" + a + L"\"";
  }
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = file.c_str();
  info.lpParameters = params.empty() ? nullptr : params.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  return {};
}

}  // namespace velk::platform
