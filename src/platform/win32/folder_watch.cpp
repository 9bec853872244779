// ReadDirectoryChangesW on one handle per watched folder, read overlapped by one thread that
// also waits for the stop and "new folder added" events. A recursive watch is the system's own
// subtree watch, so folders created later are covered without further work.
#include "platform/folder_watch.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/folder_watch_twin.hpp"
#include "platform/os_error.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                          FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
constexpr DWORD kBufferBytes = 64 * 1024;
// Two events of the thread's own, and at most MAXIMUM_WAIT_OBJECTS handles in one wait.
constexpr size_t kMaxFolders = MAXIMUM_WAIT_OBJECTS - 2;
// How often the watched folders' presence is checked.
constexpr DWORD kPresenceCheckMs = 500;

}  // namespace

struct FolderWatch::Impl {
  struct Dir {
    fs::path path;
    bool recursive = false;
    std::shared_ptr<const SkipFolder> skip;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    bool armed = false;
    bool fresh = true;                                                         // added, not yet armed by the thread
    DWORD arm_error = 0;                                                       // why the first arming failed
    std::unique_ptr<DWORD[]> buffer{new DWORD[kBufferBytes / sizeof(DWORD)]};  // DWORD-aligned records
  };

  HANDLE stop_event = nullptr;
  HANDLE added_event = nullptr;
  std::unique_ptr<WatchDelivery> delivery;

  std::mutex lock;                   // guards dirs and the fields of each
  std::condition_variable armed_cv;  // a fresh folder was armed, or failed to be
  std::vector<std::unique_ptr<Dir>> dirs;
  std::thread::id thread_id;
  bool ended = false;  // the thread has ended and closed every folder

  ~Impl() {
    for (auto& d : dirs) release(*d);  // the buffers are free after this
    if (stop_event) CloseHandle(stop_event);
    if (added_event) CloseHandle(added_event);
  }

  static void release(Dir& d) {
    if (d.armed) {
      CancelIoEx(d.handle, &d.overlapped);
      DWORD ignored = 0;
      GetOverlappedResult(d.handle, &d.overlapped, &ignored, TRUE);
      d.armed = false;
    }
    if (d.handle != INVALID_HANDLE_VALUE) CloseHandle(d.handle);
    if (d.overlapped.hEvent) CloseHandle(d.overlapped.hEvent);
    d.handle = INVALID_HANDLE_VALUE;
    d.overlapped.hEvent = nullptr;
  }

  // The watched folder itself was deleted, or is being: a folder deleted while our handle is
  // open stays, pending deletion, until the handle is closed, and can no longer be opened.
  static bool gone(const Dir& d) {
    FILE_STANDARD_INFO info{};
    if (GetFileInformationByHandleEx(d.handle, FileStandardInfo, &info, sizeof info) && info.DeletePending) return true;
    HANDLE probe =
        CreateFileW(d.path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
      return false;
    }
    DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_ACCESS_DENIED ||
           e == ERROR_DELETE_PENDING;
  }

  // Ends the watch of every folder that was deleted, reporting it as removed. Called with the
  // lock held.
  void drop_gone(std::vector<FolderNotification>& lost) {
    for (auto it = dirs.begin(); it != dirs.end();) {
      Dir& d = **it;
      if (d.fresh || !gone(d)) {
        ++it;
        continue;
      }
      lost.emplace_back(FolderChange{ChangeKind::Remove, {d.path}});
      release(d);
      it = dirs.erase(it);
    }
  }

  // Arms the fresh folders (telling add() how it went) and re-arms the others. A folder that can
  // no longer be watched leaves the watch and is reported: as removed when it is gone, as the
  // system's error otherwise. Called with the lock held.
  void arm_all(std::vector<FolderNotification>& lost) {
    bool told = false;
    for (auto it = dirs.begin(); it != dirs.end();) {
      Dir& d = **it;
      if (d.fresh && d.arm_error) {  // failed: add() takes it out
        ++it;
        continue;
      }
      if (d.armed || arm(d)) {
        if (d.fresh) told = true;
        d.fresh = false;
        ++it;
        continue;
      }
      DWORD e = GetLastError();
      if (d.fresh) {
        d.arm_error = e ? e : ERROR_INVALID_FUNCTION;
        told = true;
        ++it;  // add() takes it out
        continue;
      }
      if (gone(d))
        lost.emplace_back(FolderChange{ChangeKind::Remove, {d.path}});
      else
        lost.emplace_back(std::unexpect, os_error_text(static_cast<int>(e)));
      release(d);
      it = dirs.erase(it);
    }
    if (told) armed_cv.notify_all();
  }

  static bool arm(Dir& d) {
    d.armed = ReadDirectoryChangesW(d.handle, d.buffer.get(), kBufferBytes, d.recursive ? TRUE : FALSE, kFilter,
                                    nullptr, &d.overlapped, nullptr) != 0;
    return d.armed;
  }

  // Inside a folder that the watch was told to leave out (the folder itself is still reported).
  static bool skipped(const Dir& d, const fs::path& p) {
    if (!d.skip || !*d.skip) return false;
    fs::path folder = d.path;
    fs::path rel = p.lexically_relative(d.path);
    auto last = std::prev(rel.end());
    for (auto it = rel.begin(); it != rel.end() && it != last; ++it) {
      folder /= *it;
      if ((*d.skip)(folder)) return true;
    }
    return false;
  }

  // What a new folder already holds, so files made before anyone looked are reported too.
  static void list_below(const fs::path& folder, std::vector<fs::path>& out) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
      out.push_back(it->path());
  }

  void parse(Dir& d, DWORD bytes, std::vector<FolderChange>& notes) {
    if (bytes == 0) {  // the system's buffer overflowed: changes were lost
      notes.push_back({ChangeKind::Other, {d.path}});
      return;
    }
    std::optional<fs::path> old_name;
    const auto* base = reinterpret_cast<const unsigned char*>(d.buffer.get());
    for (DWORD offset = 0;;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
      fs::path p = d.path / std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR));
      if (!skipped(d, p)) {
        switch (info->Action) {
          case FILE_ACTION_ADDED: {
            std::vector<fs::path> paths{p};
            std::error_code ec;
            if (d.recursive && fs::is_directory(p, ec) && !(d.skip && *d.skip && (*d.skip)(p))) list_below(p, paths);
            notes.push_back({ChangeKind::Create, std::move(paths)});
            break;
          }
          case FILE_ACTION_REMOVED: notes.push_back({ChangeKind::Remove, {p}}); break;
          case FILE_ACTION_MODIFIED:
            if (notes.empty() || notes.back().kind != ChangeKind::Modify || notes.back().paths != std::vector{p})
              notes.push_back({ChangeKind::Modify, {p}});
            break;
          case FILE_ACTION_RENAMED_OLD_NAME: old_name = p; break;
          case FILE_ACTION_RENAMED_NEW_NAME:
            if (old_name)
              notes.push_back({ChangeKind::Rename, {*old_name, p}});
            else
              notes.push_back({ChangeKind::Create, {p}});
            old_name.reset();
            break;
          default: break;
        }
      }
      if (info->NextEntryOffset == 0) break;
      offset += info->NextEntryOffset;
    }
    if (old_name) notes.push_back({ChangeKind::Remove, {*old_name}});
  }

  static void run(std::shared_ptr<Impl> self) {
    // The folders' handles are closed as the thread ends, not when the last owner lets go: an
    // open handle keeps a deleted folder in place (and its parent undeletable) on Windows.
    struct CloseAll {
      Impl& impl;
      ~CloseAll() {
        std::lock_guard<std::mutex> g(impl.lock);
        for (auto& d : impl.dirs) release(*d);
        impl.dirs.clear();
        impl.ended = true;
        impl.armed_cv.notify_all();
      }
    } close_all{*self};
    std::vector<FolderChange> notes;
    std::vector<FolderNotification> lost;
    for (;;) {
      std::vector<HANDLE> waits{self->stop_event, self->added_event};
      std::vector<Dir*> order;
      {
        std::lock_guard<std::mutex> g(self->lock);
        self->arm_all(lost);
        for (auto& d : self->dirs) {
          if (!d->armed) continue;
          waits.push_back(d->overlapped.hEvent);
          order.push_back(d.get());
        }
      }
      for (FolderNotification& n : lost)
        if (!self->delivery->deliver(n)) return;
      lost.clear();
      // Not every system ends a pending read when the watched folder itself is deleted: while
      // folders are watched, the thread also looks now and then whether they are still there.
      DWORD r = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE,
                                       order.empty() ? INFINITE : kPresenceCheckMs);
      if (r == WAIT_FAILED || r == WAIT_OBJECT_0 || self->delivery->stopped()) return;
      if (r == WAIT_OBJECT_0 + 1) continue;
      if (r == WAIT_TIMEOUT) {
        std::lock_guard<std::mutex> g(self->lock);
        self->drop_gone(lost);
        continue;
      }
      size_t index = r - WAIT_OBJECT_0 - 2;
      if (index >= order.size()) continue;
      std::optional<std::string> failure;
      {
        std::lock_guard<std::mutex> g(self->lock);
        Dir& d = *order[index];
        DWORD bytes = 0;
        d.armed = false;
        if (GetOverlappedResult(d.handle, &d.overlapped, &bytes, FALSE)) {
          self->parse(d, bytes, notes);
        } else if (DWORD e = GetLastError(); e == ERROR_NOTIFY_ENUM_DIR) {
          notes.push_back({ChangeKind::Other, {d.path}});
        } else if (!gone(d)) {
          failure = os_error_text(static_cast<int>(e));
        }
        // A deleted root ends its watch: reported as the folder's removal, as on other systems.
        if (gone(d)) {
          notes.push_back({ChangeKind::Remove, {d.path}});
          release(d);
          std::erase_if(self->dirs, [&](const std::unique_ptr<Dir>& x) { return x.get() == &d; });
        }
      }
      if (failure) self->delivery->deliver(FolderNotification(std::unexpect, *failure));
      for (FolderChange& n : notes)
        if (!self->delivery->deliver(FolderNotification(std::move(n)))) return;
      notes.clear();
    }
  }
};

namespace folder_watch_twin {

std::expected<std::shared_ptr<FolderWatch::Impl>, std::string> open(FolderCallback callback) {
  auto impl = std::make_shared<FolderWatch::Impl>();
  impl->delivery = std::make_unique<WatchDelivery>(std::move(callback));
  impl->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl->added_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!impl->stop_event || !impl->added_event) return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  return impl;
}

// add() called from inside a callback arms its folder itself: the thread's id tells it so.
void start_thread(const std::shared_ptr<FolderWatch::Impl>& impl) {
  std::thread t(&FolderWatch::Impl::run, impl);
  {
    std::lock_guard<std::mutex> g(impl->lock);
    impl->thread_id = t.get_id();
  }
  t.detach();
}

WatchDelivery& delivery(FolderWatch::Impl& impl) { return *impl.delivery; }

}  // namespace folder_watch_twin

std::expected<void, WatchError> FolderWatch::add(const fs::path& folder, bool recursive, SkipFolder skip) {
  auto fail = [](DWORD code) { return std::unexpected(WatchError{false, os_error_text(static_cast<int>(code))}); };
  auto d = std::make_unique<Impl::Dir>();
  d->path = folder;
  d->recursive = recursive;
  d->skip = std::make_shared<const SkipFolder>(std::move(skip));
  d->handle = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (d->handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  d->overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!d->overlapped.hEvent) {
    DWORD code = GetLastError();
    CloseHandle(d->handle);
    return fail(code);
  }
  Impl::Dir* added = d.get();
  std::unique_lock<std::mutex> g(impl_->lock);
  if (impl_->dirs.size() >= kMaxFolders) {
    g.unlock();
    Impl::release(*d);
    return fail(ERROR_TOO_MANY_OPEN_FILES);
  }
  impl_->dirs.push_back(std::move(d));
  // The change reads are started by the watcher's thread (a thread's pending reads end with
  // it); this returns once the folder is armed, so nothing done after it is missed.
  if (std::this_thread::get_id() == impl_->thread_id) {
    std::vector<FolderNotification> lost;
    impl_->arm_all(lost);
  } else {
    SetEvent(impl_->added_event);
    impl_->armed_cv.wait(
        g, [&] { return impl_->ended || impl_->delivery->stopped() || !added->fresh || added->arm_error != 0; });
  }
  auto it = std::find_if(impl_->dirs.begin(), impl_->dirs.end(),
                         [&](const std::unique_ptr<Impl::Dir>& x) { return x.get() == added; });
  if (it == impl_->dirs.end()) return fail(ERROR_OPERATION_ABORTED);  // the thread ended and closed it
  if (added->fresh) {
    DWORD code = added->arm_error ? added->arm_error : ERROR_OPERATION_ABORTED;
    std::unique_ptr<Impl::Dir> own = std::move(*it);
    impl_->dirs.erase(it);
    g.unlock();
    Impl::release(*own);
    return fail(code);
  }
  return {};
}

void FolderWatch::stop() {
  if (!impl_ || impl_->delivery->stop()) return;
  SetEvent(impl_->stop_event);
  { std::lock_guard<std::mutex> g(impl_->lock); }
  impl_->armed_cv.notify_all();  // an add() still waiting gives up
}

}  // namespace velk::platform
