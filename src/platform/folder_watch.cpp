// The part of a folder watch that is the same on every system: making one, and letting it go. The
// twins (posix/, win32/) open the system's handles, run the thread and stop it.
#include "platform/folder_watch.hpp"

#include <system_error>

#include "platform/folder_watch_twin.hpp"
#include "platform/os_error.hpp"

namespace velk::platform {

FolderWatch::FolderWatch(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

FolderWatch::~FolderWatch() {
  stop();
  if (impl_) folder_watch_twin::delivery(*impl_).wait_for_running();
}

std::expected<std::shared_ptr<FolderWatch>, std::string> FolderWatch::create(FolderCallback callback) {
  auto impl = folder_watch_twin::open(std::move(callback));
  if (!impl) return std::unexpected(impl.error());
  try {
    // Detached: it holds the state it needs and ends soon after stop(), waited for by no one.
    folder_watch_twin::start_thread(*impl);
  } catch (const std::system_error& e) {
    return std::unexpected(os_error_text(e.code()));
  }
  return std::shared_ptr<FolderWatch>(new FolderWatch(std::move(*impl)));
}

}  // namespace velk::platform
