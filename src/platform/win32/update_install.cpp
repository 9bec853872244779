// An .msi package goes through msiexec; an .exe package is one of the releases' NSIS installers.
// Each gets the switches its kind understands for the install mode.
#include "platform/update_install.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/installer_switches.hpp"
#include "platform/os_error.hpp"

namespace velk::platform {

std::expected<void, std::string> start_update_installer(const std::filesystem::path& package,
                                                        std::string_view install_mode) {
  auto kind = installer_kind(package);
  if (!kind)
    return std::unexpected("installing this kind of update package is not supported: " + package.extension().string());
  std::wstring quoted = L"\"" + package.wstring() + L"\"";
  std::wstring file, params;
  if (*kind == InstallerKind::Msi) {
    file = L"msiexec.exe";
    params = L"/i " + quoted;
  } else {
    file = package.wstring();
  }
  for (const std::string& s : installer_switches(*kind, install_mode)) {
    if (!params.empty()) params += L' ';
    params += std::wstring(s.begin(), s.end());  // the switches are ASCII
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
