#include "platform/real_path.hpp"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

// A folder held open for looking names up below it: each step is one call on one name, never on
// the whole path so far, which is what would make a long path cost the square of its length.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
constexpr int kMaxLinks = 40;  // as many as the kernel follows in one lookup

class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder& operator=(Folder&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

template <class F>
void for_each_name(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) slash = text.size();
    if (slash > start) f(text.substr(start, slash - start));
    start = slash + 1;
  }
}

enum class Step { Entered, Missing, Failed };

// Walks names one at a time from a folder whose real path is known, keeping the real path of
// where it stands: a link is replaced by what it says, ".." drops the last real name.
class Walk {
 public:
  bool start(std::string_view first) {
    std::error_code ec;
    if (first.starts_with('/')) {
      here_ = Folder(::open("/", kFolderFlags));
    } else {
      fs::path cwd = fs::current_path(ec);
      if (ec) return fail(ec.value());
      for_each_name(cwd.native(), [&](std::string_view n) { names_.emplace_back(n); });
      here_ = Folder(::open(".", kFolderFlags));
    }
    return here_.ok() || fail(errno);
  }

  // Missing: the name is not there (or where the walk stands is not a folder); Failed: it is a
  // link that leads nowhere or loops.
  Step enter(std::string_view name) {
    if (name == ".") return Step::Entered;
    if (at_file_) return missing(ENOTDIR);
    if (name == "..") {
      Folder up(::openat(here_.fd(), "..", kFolderFlags));
      if (!up.ok()) return missing(errno);
      here_ = std::move(up);
      if (!names_.empty()) names_.pop_back();
      return Step::Entered;
    }
    std::string n(name);
    struct stat st {};
    if (::fstatat(here_.fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return missing(errno);
    if (S_ISLNK(st.st_mode)) return follow(n);
    if (S_ISDIR(st.st_mode)) {
      Folder next(::openat(here_.fd(), n.c_str(), kFolderFlags | O_NOFOLLOW));
      if (!next.ok()) return missing(errno);
      here_ = std::move(next);
    } else {
      at_file_ = true;
    }
    names_.push_back(std::move(n));
    return Step::Entered;
  }

  fs::path real() const {
    std::string out;
    for (const std::string& n : names_) {
      out += '/';
      out += n;
    }
    return out.empty() ? fs::path("/") : fs::path(std::move(out));
  }

  int error() const { return error_; }

 private:
  Step missing(int code) {
    error_ = code;
    return Step::Missing;
  }
  bool fail(int code) {
    error_ = code;
    return false;
  }

  // The link's text walked from the folder that holds it; any name on the way that is not there
  // makes the whole link fail, as it would for the system.
  Step follow(const std::string& name) {
    if (++links_ > kMaxLinks) return failed(ELOOP);
    std::string target(256, '\0');
    for (;;) {
      ssize_t n = ::readlinkat(here_.fd(), name.c_str(), target.data(), target.size());
      if (n < 0) return failed(errno);
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    if (target.starts_with('/')) {
      here_ = Folder(::open("/", kFolderFlags));
      if (!here_.ok()) return failed(errno);
      names_.clear();
    }
    Step result = Step::Entered;
    for_each_name(target, [&](std::string_view part) {
      if (result != Step::Entered) return;
      if (enter(part) != Step::Entered) result = Step::Failed;
    });
    return result;
  }
  Step failed(int code) {
    error_ = code;
    return Step::Failed;
  }

  Folder here_;
  std::vector<std::string> names_;
  bool at_file_ = false;
  int links_ = 0;
  int error_ = 0;
};

}  // namespace

std::expected<std::optional<RealPrefix>, std::error_code> real_existing_prefix(const fs::path& path,
                                                                               std::span<const std::size_t> ends) {
  auto err = [](int code) { return std::unexpected(std::error_code(code, std::system_category())); };
  const std::string& text = path.native();
  std::string_view base(text.data(), ends.empty() ? 0 : ends[0]);
  if (base.empty()) return std::nullopt;  // names nothing

  Walk walk;
  if (!walk.start(base)) return err(walk.error());
  bool base_missing = false;
  bool base_failed = false;
  for_each_name(base, [&](std::string_view name) {
    if (base_missing || base_failed) return;
    Step s = walk.enter(name);
    base_missing = s == Step::Missing;
    base_failed = s == Step::Failed;
  });
  if (base_failed) return err(walk.error());
  if (base_missing) return std::nullopt;

  RealPrefix out;
  out.base = walk.real();
  for (std::size_t k = 1; k < ends.size(); ++k) {
    std::string_view name(text.data() + ends[k - 1], ends[k] - ends[k - 1]);
    while (name.starts_with('/')) name.remove_prefix(1);
    Step s = walk.enter(name);
    if (s == Step::Failed) return err(walk.error());
    if (s == Step::Missing) break;
  }
  out.found = walk.real();
  return out;
}

}  // namespace velk::platform
