// inotify watches single folders only, so a recursive watch is one inotify watch per folder,
// added as folders appear. The thread reads events, turns them into notifications under the
// lock that guards the watch table, and calls back outside it.
//
// The table maps each watch to the folder's path as it is now. Events are read some time after
// they happen, so a walk may meet a watched folder under a new name before the events of its
// move are read: the folder's identity on disk, kept with its watch, tells a move (the table
// follows it) from a second name for the same folder (a link, left as it is).
//
// A folder reached through a link is watched under the path it has without the link, when it lies
// below a watched root and in no folder the watch leaves out: a write into it is then reported
// where the folder is, whichever name the walk met first, and whatever becomes of the link. A
// folder found under no root (a link to somewhere else), or only inside a left-out folder, is
// watched under a link's path instead, since that is the name it is known by. Such a watch keeps
// every link name it was met under, reports under one of them, and follows the links: when that
// link goes or leads elsewhere the watch (and those below it) moves to another name that still
// leads there, and ends only when none does.
#include "platform/folder_watch.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/folder_watch_twin.hpp"
#include "platform/os_error.hpp"

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// How long the second half of a rename may lag behind the first before the first counts as a
// move out of the watched folders.
constexpr int kRenamePairMs = 20;

bool has_prefix(const fs::path& p, const fs::path& base) {
  auto pi = p.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi, ++pi)
    if (pi == p.end() || *pi != *bi) return false;
  return true;
}

fs::path replace_prefix(const fs::path& p, const fs::path& from, const fs::path& to) {
  fs::path out = to;
  auto pi = p.begin();
  for (auto fi = from.begin(); fi != from.end(); ++fi) ++pi;
  for (; pi != p.end(); ++pi) out /= *pi;
  return out;
}

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const Identity&) const = default;
};

// The folder a path leads to now (links followed, as inotify follows them).
std::optional<Identity> identity(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  return Identity{st.st_dev, st.st_ino};
}

// The path with every link in it resolved.
std::optional<fs::path> resolved(const fs::path& p) {
  char* real = ::realpath(p.c_str(), nullptr);
  if (!real) return std::nullopt;
  fs::path out(real);
  ::free(real);
  return out;
}

// Whether the entry is a link that leads to a folder.
bool is_link_to_folder(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

struct FolderWatch::Impl {
  struct Dir {
    fs::path path;
    bool recursive = false;
    bool root = false;
    std::shared_ptr<const SkipFolder> skip;
    std::optional<Identity> id;     // of the folder watched, when it could be read
    bool linked = false;            // watched under a path through a link: the walk lists it under no other
    std::vector<fs::path> aliases;  // when linked, the other link names it was met under
  };
  // A recursive root, as given and with its links resolved.
  struct RealRoot {
    fs::path path, real;
  };
  struct PendingMove {
    std::uint32_t cookie = 0;
    fs::path path;
    bool is_dir = false;
  };

  int fd = -1;
  int wake = -1;
  std::unique_ptr<WatchDelivery> delivery;

  std::mutex lock;  // guards dirs, linked and real_roots
  std::unordered_map<int, Dir> dirs;
  std::unordered_set<int> linked;  // the watches of dirs that are linked, so that a link's change
                                   // looks at them alone
  std::vector<RealRoot> real_roots;

  ~Impl() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
  }

  enum class Met {
    Fresh,  // not watched before, under any name
    Same,   // watched under this path
    Moved,  // watched under its path from before a move: the table now has it, and what is below it, here
    Alias,  // watched under another path that still leads to it (a link, or a root)
  };
  struct Added {
    int wd;
    Met met;
  };

  std::expected<Added, int> watch_one(const fs::path& path, const Dir& like, bool through_link = false) {
    int wd = ::inotify_add_watch(fd, path.c_str(), kMask);
    if (wd < 0) return std::unexpected(errno);
    auto [it, fresh] = dirs.try_emplace(wd, like);
    Dir& d = it->second;
    if (fresh) {
      d.path = path;
      d.id = identity(path);
      d.linked = through_link;
      if (through_link) linked.insert(wd);
      return Added{wd, Met::Fresh};
    }
    if (d.path == path) return Added{wd, Met::Same};
    if (d.root || (d.id && identity(d.path) == d.id)) {
      if (through_link && d.linked && std::find(d.aliases.begin(), d.aliases.end(), path) == d.aliases.end())
        d.aliases.push_back(path);
      return Added{wd, Met::Alias};
    }
    follow_move(wd, path);
    return Added{wd, Met::Moved};
  }

  static size_t depth(const fs::path& p) { return static_cast<size_t>(std::distance(p.begin(), p.end())); }

  bool leads_to_it(const Dir& d) const { return d.id && identity(d.path) == d.id; }

  // Link names recorded below `from` are below `to` now.
  void repath_aliases(const fs::path& from, const fs::path& to) {
    for (int wd : linked)
      if (auto it = dirs.find(wd); it != dirs.end())
        for (fs::path& a : it->second.aliases)
          if (has_prefix(a, from)) a = replace_prefix(a, from, to);
  }

  // The folder watched by `wd` is at `to` now. What the table holds below its old path moves with
  // it, each folder checked on disk: one that has since taken the old name keeps it.
  void follow_move(int wd, const fs::path& to) {
    const fs::path from = dirs[wd].path;
    for (auto& [other, d] : dirs) {
      if (d.root || !has_prefix(d.path, from)) continue;
      fs::path now = replace_prefix(d.path, from, to);
      if (other == wd || (d.id && identity(now) == d.id)) d.path = std::move(now);
    }
    if (!linked.empty()) repath_aliases(from, to);
  }

  // The name the folder of `wd` was watched under no longer leads to it: it moves to another link
  // name that still does, taking those below it along. False when none is left.
  bool rehome(int wd) {
    Dir& d = dirs[wd];
    std::erase_if(d.aliases, [&](const fs::path& a) { return !d.id || identity(a) != d.id; });
    if (d.aliases.empty()) return false;
    fs::path to = d.aliases.front();
    d.aliases.erase(d.aliases.begin());
    follow_move(wd, to);
    return true;
  }

  // The watches in `wds` no longer stand under their names: each moves to another name that leads
  // to its folder, or ends. The shallowest go first, so that those below a moved one move with it.
  void rehome_or_forget(std::vector<int> wds, bool stale_only) {
    std::sort(wds.begin(), wds.end(), [&](int a, int b) { return depth(dirs[a].path) < depth(dirs[b].path); });
    const std::vector<fs::path> was = [&] {
      std::vector<fs::path> out;
      for (int wd : wds) out.push_back(dirs[wd].path);
      return out;
    }();
    for (size_t i = 0; i < wds.size(); ++i) {
      auto it = dirs.find(wds[i]);
      if (it == dirs.end() || it->second.path != was[i]) continue;  // ended, or moved with one above it
      if (stale_only && leads_to_it(it->second)) continue;
      if (!rehome(wds[i])) forget(it);
    }
  }

  // Where the folder at `p` is watched: its path without links below the root it lies under,
  // when `p` runs through a link (`through_link`) and that path is below a root and in no folder
  // left out; otherwise `p`, and whether that path runs through a link.
  std::pair<fs::path, bool> place(const fs::path& p, bool through_link, const Dir& like) {
    if (!through_link) return {p, false};
    if (auto real = resolved(p))
      for (const RealRoot& r : real_roots)
        if (has_prefix(*real, r.real)) {
          fs::path at = replace_prefix(*real, r.real, r.path);
          if (left_out_below(like, at, r.path)) break;  // listed under the link's name only
          return {std::move(at), false};
        }
    return {p, true};
  }

  static bool skipped(const Dir& like, const fs::path& p) { return like.skip && *like.skip && (*like.skip)(p); }

  // Whether `p`, below `root`, is itself a folder the watch leaves out or lies in one.
  static bool left_out_below(const Dir& like, const fs::path& p, const fs::path& root) {
    if (!like.skip || !*like.skip) return false;
    fs::path folder = root;
    auto pi = p.begin();
    for (auto ri = root.begin(); ri != root.end(); ++ri) ++pi;
    for (; pi != p.end(); ++pi) {
      folder /= *pi;
      if ((*like.skip)(folder)) return true;
    }
    return false;
  }

  // Watches every folder below `top` (links followed, each folder once), and lists in `found`
  // what it holds when given. A folder already watched under its own path is not walked again
  // (a link's target is walked under its first name only), except below a folder found moved or,
  // with `all`, anywhere. Only the watch limit stops the walk; other faults skip a folder.
  std::expected<void, int> watch_below(const fs::path& top, const Dir& like, std::vector<fs::path>* found, bool all,
                                       bool top_linked = false) {
    struct Step {
      fs::path folder;
      bool known_too, linked;
    };
    std::vector<Step> stack{{top, all, top_linked}};
    while (!stack.empty()) {
      Step step = std::move(stack.back());
      stack.pop_back();
      std::error_code ec;
      for (fs::directory_iterator it(step.folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (found) found->push_back(p);
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || skipped(like, p)) continue;
        auto [at, through_link] = place(p, step.linked || it->is_symlink(type_ec), like);
        auto added = watch_one(at, like, through_link);
        if (!added && added.error() == ENOSPC) return std::unexpected(ENOSPC);
        if (!added) continue;
        if (added->met == Met::Fresh || added->met == Met::Moved || (added->met == Met::Same && step.known_too))
          stack.push_back({at, step.known_too || added->met == Met::Moved, through_link});
      }
    }
    return {};
  }

  // A folder that appeared inside a recursive watch (or a link to one): watched, and reported
  // with its contents.
  void adopt_folder(const fs::path& p, const Dir& parent, std::vector<fs::path>& paths) {
    if (!parent.recursive || skipped(parent, p)) return;
    Dir like{{}, true, false, parent.skip};
    auto [at, through_link] = place(p, parent.linked || is_link_to_folder(p), like);
    auto added = watch_one(at, like, through_link);
    if (added && (added->met == Met::Fresh || added->met == Met::Moved))
      (void)watch_below(at, like, &paths, added->met == Met::Moved, through_link);
  }

  void forget(std::unordered_map<int, Dir>::iterator& it) {
    ::inotify_rm_watch(fd, it->first);
    linked.erase(it->first);
    it = dirs.erase(it);
  }

  // The entry `p` went or was replaced, and it may be a link that linked folders were reached
  // through: the watches of those that no longer lead to their folder move to another name that
  // does, or end.
  void drop_stale_links(const fs::path& p) {
    std::vector<int> stale;
    for (int wd : linked) {
      auto it = dirs.find(wd);
      if (it == dirs.end()) continue;
      Dir& d = it->second;
      std::erase_if(d.aliases, [&](const fs::path& a) { return has_prefix(a, p) && (!d.id || identity(a) != d.id); });
      if (has_prefix(d.path, p) && !leads_to_it(d)) stale.push_back(wd);
    }
    if (!stale.empty()) rehome_or_forget(std::move(stale), true);
  }

  // An entry that is no folder itself came under the name `p`, maybe over another: when it is a
  // link to a folder, that folder is watched and reported with its contents, as a folder that
  // appears is.
  void link_came(const fs::path& p, const Dir& parent, std::vector<fs::path>& paths) {
    if (!linked.empty()) drop_stale_links(p);
    if (parent.recursive && is_link_to_folder(p)) adopt_folder(p, parent, paths);
  }

  // After the system dropped events: every folder under the recursive roots watched under the
  // path it has now, and the watches of folders no longer there under their paths (moved out,
  // or deleted) ended.
  void rewatch_all() {
    std::vector<std::pair<fs::path, Dir>> tops;
    for (auto& [wd, d] : dirs)
      if (d.root && d.recursive) tops.emplace_back(d.path, Dir{{}, true, false, d.skip});
    for (auto& [top, like] : tops)
      if (!watch_below(top, like, nullptr, true)) break;  // the watch limit: the rest stays unwatched
    std::vector<int> gone;
    for (auto& [wd, d] : dirs)
      if (!d.root && !leads_to_it(d)) gone.push_back(wd);
    rehome_or_forget(std::move(gone), true);
  }

  // What was below `p` left the watched folders; a folder also reached through a link that still
  // stands stays watched under that link's name.
  void drop_below(const fs::path& p) {
    std::vector<int> below;
    for (auto& [wd, d] : dirs)
      if (!d.root && has_prefix(d.path, p)) below.push_back(wd);
    rehome_or_forget(std::move(below), false);
  }

  void repath_below(const fs::path& from, const fs::path& to) {
    for (auto& [wd, d] : dirs)
      if (!d.root && has_prefix(d.path, from)) d.path = replace_prefix(d.path, from, to);
    if (!linked.empty()) repath_aliases(from, to);
  }

  std::vector<fs::path> roots() const {
    std::vector<fs::path> out;
    for (auto& [wd, d] : dirs)
      if (d.root) out.push_back(d.path);
    return out;
  }

  // A move whose other half never came: it left the watched folders.
  void flush_move_out(std::optional<PendingMove>& pending, std::vector<FolderChange>& notes) {
    if (!pending) return;
    if (pending->is_dir)
      drop_below(pending->path);
    else if (!linked.empty())
      drop_stale_links(pending->path);
    notes.push_back({ChangeKind::Remove, {pending->path}});
    pending.reset();
  }

  static void push(std::vector<FolderChange>& notes, ChangeKind kind, fs::path p) {
    // A burst of writes to one file is one change.
    if (kind == ChangeKind::Modify && !notes.empty() && notes.back().kind == kind && notes.back().paths.size() == 1 &&
        notes.back().paths[0] == p)
      return;
    notes.push_back({kind, {std::move(p)}});
  }

  void handle(const inotify_event& ev, std::optional<PendingMove>& pending, std::vector<FolderChange>& notes) {
    if (ev.mask & IN_Q_OVERFLOW) {
      flush_move_out(pending, notes);
      rewatch_all();
      if (auto r = roots(); !r.empty()) notes.push_back({ChangeKind::Other, std::move(r)});
      return;
    }
    if (ev.mask & IN_IGNORED) {
      dirs.erase(ev.wd);
      linked.erase(ev.wd);
      return;
    }
    auto it = dirs.find(ev.wd);
    if (it == dirs.end()) return;
    const Dir d = it->second;
    const bool named = ev.len > 0 && ev.name[0] != '\0';
    const bool is_dir = ev.mask & IN_ISDIR;
    fs::path p = named ? d.path / ev.name : d.path;

    if (pending && !((ev.mask & IN_MOVED_TO) && ev.cookie == pending->cookie)) flush_move_out(pending, notes);

    if (!named) {
      // Events on a folder's own watch repeat what its parent reports, except for the roots.
      if (d.root && (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
        notes.push_back({ev.mask & IN_DELETE_SELF ? ChangeKind::Remove : ChangeKind::Other, {p}});
      else if (d.root && (ev.mask & IN_ATTRIB))
        push(notes, ChangeKind::Modify, p);
      return;
    }
    if (ev.mask & IN_MOVED_FROM) {
      pending = PendingMove{ev.cookie, p, is_dir};
    } else if (ev.mask & IN_MOVED_TO) {
      std::vector<fs::path> paths;
      ChangeKind kind = ChangeKind::Create;
      bool watched = false;
      if (pending) {
        kind = ChangeKind::Rename;
        paths.push_back(pending->path);
        if (is_dir) {
          for (auto& [wd, other] : dirs)
            if (!other.root && other.path == pending->path) watched = true;
          repath_below(pending->path, p);
        } else if (!linked.empty()) {
          repath_below(pending->path, p);  // a link renamed: what was watched through it follows
        }
        pending.reset();
      }
      paths.push_back(p);
      if (!is_dir)
        link_came(p, d, paths);
      else if (!watched)
        adopt_folder(p, d, paths);
      notes.push_back({kind, std::move(paths)});
    } else if (ev.mask & IN_CREATE) {
      std::vector<fs::path> paths{p};
      if (is_dir)
        adopt_folder(p, d, paths);
      else
        link_came(p, d, paths);
      notes.push_back({ChangeKind::Create, std::move(paths)});
    } else if (ev.mask & IN_DELETE) {
      if (!is_dir && !linked.empty()) drop_stale_links(p);
      notes.push_back({ChangeKind::Remove, {p}});
    } else if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
      push(notes, ChangeKind::Modify, p);
    }
  }

  void deliver(std::vector<FolderChange>& notes) {
    for (FolderChange& n : notes)
      if (!delivery->deliver(FolderNotification(std::move(n)))) return;
    notes.clear();
  }

  // Waits for events or the wake-up; false when the thread is to end.
  bool wait(int timeout_ms, bool& readable) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno != EINTR) return false;
    if (delivery->stopped() || (n > 0 && fds[1].revents)) return false;
    readable = n > 0 && (fds[0].revents & POLLIN);
    return true;
  }

  static void run(std::shared_ptr<Impl> self) {
    alignas(inotify_event) char buf[64 * 1024];
    std::optional<PendingMove> pending;
    std::vector<FolderChange> notes;
    for (;;) {
      bool readable = false;
      if (!self->wait(pending ? kRenamePairMs : -1, readable)) return;
      if (!readable) {
        std::lock_guard<std::mutex> g(self->lock);
        self->flush_move_out(pending, notes);
      } else {
        ssize_t n = ::read(self->fd, buf, sizeof buf);
        if (n < 0) {
          if (errno == EAGAIN || errno == EINTR) continue;
          self->delivery->deliver(FolderNotification(std::unexpect, os_error_text(errno)));
          return;
        }
        std::lock_guard<std::mutex> g(self->lock);
        for (ssize_t off = 0; off < n;) {
          const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
          self->handle(*ev, pending, notes);
          off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        }
      }
      self->deliver(notes);
    }
  }
};

namespace folder_watch_twin {

std::expected<std::shared_ptr<FolderWatch::Impl>, std::string> open(FolderCallback callback) {
  auto impl = std::make_shared<FolderWatch::Impl>();
  impl->delivery = std::make_unique<WatchDelivery>(std::move(callback));
  impl->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (impl->fd < 0) return std::unexpected(os_error_text(errno));
  impl->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl->wake < 0) return std::unexpected(os_error_text(errno));
  return impl;
}

void start_thread(const std::shared_ptr<FolderWatch::Impl>& impl) {
  std::thread(&FolderWatch::Impl::run, impl).detach();
}

WatchDelivery& delivery(FolderWatch::Impl& impl) { return *impl.delivery; }

}  // namespace folder_watch_twin

std::expected<void, WatchError> FolderWatch::add(const fs::path& folder, bool recursive, SkipFolder skip) {
  auto fail = [](int code) { return std::unexpected(WatchError{code == ENOSPC, os_error_text(code)}); };
  std::lock_guard<std::mutex> g(impl_->lock);
  Impl::Dir like{folder, recursive, true, std::make_shared<const SkipFolder>(std::move(skip))};
  auto added = impl_->watch_one(folder, like);
  if (!added) return fail(added.error());
  if (added->met != Impl::Met::Fresh) {
    // Already watched as a subfolder (or added twice): it is a root from now on.
    Impl::Dir& d = impl_->dirs[added->wd];
    d.root = true;
    d.recursive = d.recursive || recursive;
  }
  if (recursive) {
    if (auto real = resolved(folder)) impl_->real_roots.push_back({folder, std::move(*real)});
    like.root = false;
    if (auto r = impl_->watch_below(folder, like, nullptr, false); !r) return fail(r.error());
  }
  return {};
}

void FolderWatch::stop() {
  if (!impl_ || impl_->delivery->stop()) return;
  std::uint64_t one = 1;
  (void)!::write(impl_->wake, &one, sizeof one);
}

}  // namespace velk::platform
