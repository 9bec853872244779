// An .msi package goes through msiexec; any other package is an installer executable that takes
// the common silent-mode switches.
#include "platform/update_install.hpp"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/os_error.hpp"

namespace velk::platform {

std::expected<void, std::string> start_update_installer(const std::filesystem::path& package,
                                                        std::string_view install_mode) {
  std::wstring ext = package.extension().wstring();
  for (wchar_t& c : ext) c = static_cast<wchar_t>(towlower(c));
  bool msi = ext == L".msi";
  std::wstring quoted = L"\"" + package.wstring() + L"\"";
  std::wstring file, params;
  if (msi) {
    file = L"msiexec.exe";
    params = L"/i " + quoted + (install_mode == "quiet" ? L" /quiet" : install_mode == "passive" ? L" /passive" : L"");
  } else {
    file = package.wstring();
    params = install_mode == "quiet" ? L"/S" : install_mode == "passive" ? L"/P" : L"";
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
