// Explorer opens the folder that holds the entry with the entry selected.
#include "platform/reveal.hpp"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/os_error.hpp"
#include "platform/win32/win_error.hpp"

namespace velk::platform {

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& target) {
  // The shell's parser takes only the system's own separator.
  std::filesystem::path item_path = target;
  item_path.make_preferred();
  // The shell's item lists need COM on this thread; a thread that has it already keeps its model.
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PIDLIST_ABSOLUTE item = nullptr;
  SFGAOF attributes = 0;
  HRESULT hr = SHParseDisplayName(item_path.c_str(), nullptr, &item, 0, &attributes);
  if (SUCCEEDED(hr)) {
    hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
  }
  if (SUCCEEDED(init)) CoUninitialize();
  if (FAILED(hr)) return std::unexpected(win32::hresult_text(hr));
  return {};
}

}  // namespace velk::platform
