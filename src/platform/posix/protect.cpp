// XChaCha20-Poly1305 under a per-user master key kept in a 0600 file in the user's data folder,
// outside the configuration directory, so a copied settings.json alone reveals nothing.
#include "platform/protect.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <stdio.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <fmt/format.h>

#include "platform/dirs.hpp"
#include "platform/os_error.hpp"

namespace velk::platform {

namespace {

constexpr size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// Runs `f` on each entry of the account database (`get` is getpwent_r or getgrent_r) until it
// returns false.
template <class Entry, class F>
void each_entry(int (*get)(Entry*, char*, std::size_t, Entry**), F f) {
  std::vector<char> buf(16384);
  Entry e{};
  Entry* got = nullptr;
  for (;;) {
    int err = get(&e, buf.data(), buf.size(), &got);
    if (err == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (err != 0 || !got || !f(*got)) return;
  }
}

// Whether `gid` is the user's private group: named as the user and with no other member, the
// user's primary group or the user its one member. A folder that a 002 umask left writable by
// such a group is open to the user alone. Membership is written in two places: the member lists
// of every entry for the group (a number may have more than one), and each account's primary
// group, which its list never names.
bool private_group(gid_t gid) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd pw{};
  passwd* user = nullptr;
  while (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &user) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (!user) return false;
  const std::string name = user->pw_name;
  const gid_t primary = user->pw_gid;
  group gr{};
  group* found = nullptr;
  while (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
    buf.resize(buf.size() * 2);
  if (!found || name != found->gr_name) return false;
  bool member = false, others = false;
  ::setgrent();
  each_entry<group>(::getgrent_r, [&](const group& g) {
    for (char** m = g.gr_mem; g.gr_gid == gid && m && *m; ++m) (name == *m ? member : others) = true;
    return !others;
  });
  ::endgrent();
  ::setpwent();
  each_entry<passwd>(::getpwent_r, [&](const passwd& a) {
    others = others || (a.pw_gid == gid && a.pw_uid != ::geteuid());
    return !others;
  });
  ::endpwent();
  return !others && (member || primary == gid);
}

// Who else may write in a folder, by its mode bits or, where it has one, its access ACL.
enum class OpenTo { Nobody, ByMode, ByAcl };

// The access ACL as the kernel keeps it in an extended attribute: a version, then entries of a
// tag, permission bits and an id. Its group bits in the mode are the mask, the most any named
// user or group and the owning group are let do.
constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr std::uint32_t kAclVersion = 2;
enum AclTag : std::uint16_t { kUserObj = 1, kUser = 2, kGroupObj = 4, kGroup = 8, kMask = 0x10, kOther = 0x20 };
constexpr std::uint16_t kAclWrite = 2;

std::expected<OpenTo, std::string> open_to(const std::filesystem::path& dir, const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return OpenTo::ByMode;
  std::vector<unsigned char> acl;
  ssize_t n = ::lgetxattr(dir.c_str(), kAccessAcl, nullptr, 0);
  if (n > 0) {
    acl.resize(static_cast<std::size_t>(n));
    n = ::lgetxattr(dir.c_str(), kAccessAcl, acl.data(), acl.size());
  }
  if (n < 0 && errno != ENODATA && errno != ENOTSUP) return std::unexpected(os_error_text(errno));
  if (n <= 0) return (st.st_mode & S_IWGRP) != 0 && !private_group(st.st_gid) ? OpenTo::ByMode : OpenTo::Nobody;
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  std::uint32_t version = 0;
  static_assert(sizeof(Entry) == 8);
  if (n < 4 || (n - 4) % 8 != 0 || (std::memcpy(&version, acl.data(), 4), version != kAclVersion))
    return std::unexpected(fmt::format("读不懂这个文件夹的访问控制列表：{}", dir.string()));
  std::vector<Entry> entries(static_cast<std::size_t>(n - 4) / sizeof(Entry));
  std::memcpy(entries.data(), acl.data() + 4, entries.size() * sizeof(Entry));
  bool masked_write = true;
  for (const Entry& e : entries)
    if (e.tag == kMask) masked_write = (e.perm & kAclWrite) != 0;
  for (const Entry& e : entries) {
    if ((e.perm & kAclWrite) == 0 || e.tag == kUserObj) continue;
    bool fine = e.tag == kUser       ? !masked_write || e.id == ::geteuid() || e.id == 0
                : e.tag == kGroupObj ? !masked_write || private_group(st.st_gid)
                : e.tag == kGroup    ? !masked_write || private_group(e.id)
                                     : e.tag == kMask;
    if (!fine) return e.tag == kOther ? OpenTo::ByMode : OpenTo::ByAcl;
  }
  return OpenTo::Nobody;
}

// One who may write in the folder that holds the key can delete the key, and with it every value
// sealed under it, or put a key of their own in its place; one who may write in a folder above
// it can move the whole folder away, and the next start makes a new key. So the key's folder
// must be the user's, every folder above it the user's or root's, and none of them writable by
// another account, but for root's folders that only let each account move its own entries (a
// sticky one such as /tmp).
std::expected<void, std::string> check_folder(const std::filesystem::path& dir, const struct stat& st, bool holds_key) {
  const char* what = holds_key ? "凭据密钥所在的文件夹" : "凭据密钥所在文件夹的上层文件夹";
  bool owner = st.st_uid == ::geteuid() || (!holds_key && st.st_uid == 0);
  if (!owner)
    return std::unexpected(
        fmt::format("{}不属于当前用户{}，不用它：{}", what, holds_key ? "" : "或 root", dir.string()));
  bool sticky_root = !holds_key && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0;
  if (sticky_root) return {};
  auto others = open_to(dir, st);
  if (!others) return std::unexpected(others.error());
  if (*others == OpenTo::ByMode)
    return std::unexpected(
        fmt::format("{}的权限是 {:04o}，别的用户也能写入，不用它：{}", what, st.st_mode & 07777, dir.string()));
  if (*others == OpenTo::ByAcl)
    return std::unexpected(fmt::format("{}的访问控制列表让别的用户也能写入，不用它：{}", what, dir.string()));
  return {};
}

constexpr int kMostLinks = 40;  // as many as the kernel follows in one lookup

// The pieces of `p` from its last to its first, so that the next piece is the last element.
void push_pieces(std::vector<std::filesystem::path>& todo, const std::filesystem::path& p) {
  std::vector<std::filesystem::path> pieces;
  for (const auto& piece : p.relative_path())
    if (!piece.empty() && piece != ".") pieces.push_back(piece);
  todo.insert(todo.end(), pieces.rbegin(), pieces.rend());
}

// Walks to the key's folder from the root a piece at a time, following each link here as the
// system would: every folder passed on the way must be fit, and every link too, since whoever
// owns a link in a sticky folder may remove it, and with it the way to the key. A link must be the
// user's or root's; a folder's own owner is checked with the folder.
std::expected<void, std::string> check_key_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::path written = std::filesystem::absolute(dir, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  std::vector<std::filesystem::path> todo;
  push_pieces(todo, written);
  std::filesystem::path at = written.root_path();
  struct stat st {};
  if (::lstat(at.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
  if (auto fit = check_folder(at, st, false); !fit) return fit;
  int links = 0;
  while (!todo.empty()) {
    std::filesystem::path piece = todo.back();
    todo.pop_back();
    if (piece == "..") {
      at = at.parent_path();  // no link in `at`: this is where the system goes too
      continue;
    }
    std::filesystem::path next = at / piece;
    if (::lstat(next.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return std::unexpected(
            fmt::format("凭据密钥所在文件夹的路径经过一个不属于当前用户或 root 的链接，不用它：{}", next.string()));
      std::filesystem::path target = std::filesystem::read_symlink(next, ec);
      if (ec) return std::unexpected(os_error_text(ec));
      if (++links > kMostLinks) return std::unexpected(os_error_text(ELOOP));
      if (target.is_absolute()) at = target.root_path();
      push_pieces(todo, target);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(ENOTDIR));
    at = next;
    if (todo.empty()) break;
    if (auto fit = check_folder(at, st, false); !fit) return fit;
  }
  if (::lstat(at.c_str(), &st) != 0) return std::unexpected(os_error_text(errno));
  return check_folder(at, st, true);
}

std::expected<std::filesystem::path, std::string> key_path(std::string_view app_id) {
  auto base = data_base_dir();
  if (!base) return std::unexpected(base.error());
  std::filesystem::path dir = *base / std::string(app_id);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  if (auto fit = check_key_folder(dir); !fit) return std::unexpected(fit.error());
  return dir / "credentials.key";
}

// The key file must be the user's own regular file that nobody else can read or write, reached
// without following a link and with no other name: a key another account planted, one readable by
// others, or a second name for another of the user's files would seal this user's credentials
// under a key that is not theirs alone. Such a file is refused rather than replaced, so the
// values sealed under it stay as they are.
std::expected<void, std::string> check_key_file(int fd, const std::filesystem::path& p) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("凭据密钥不是普通文件，不用它：{}", p.string()));
  if (st.st_uid != ::geteuid())
    return std::unexpected(fmt::format("凭据密钥文件不属于当前用户，不用它：{}", p.string()));
  if (st.st_nlink != 1)
    return std::unexpected(fmt::format("凭据密钥文件有 {} 个硬链接，只接受 1 个，不用它：{}", st.st_nlink, p.string()));
  if ((st.st_mode & 07777) != 0600)
    return std::unexpected(
        fmt::format("凭据密钥文件的权限是 {:04o}，只接受 0600，不用它：{}", st.st_mode & 07777, p.string()));
  return {};
}

// The key, or none when there is no key file yet; a key file that is there but not fit is an error.
std::expected<bool, std::string> read_key(const std::filesystem::path& p, unsigned char* key) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) return false;
    if (err == ELOOP) return std::unexpected(fmt::format("凭据密钥文件是一个链接，不用它：{}", p.string()));
    return std::unexpected(os_error_text(err));
  }
  auto fit = check_key_file(fd, p);
  ssize_t n = fit ? ::read(fd, key, kKeyBytes) : 0;
  ::close(fd);
  if (!fit) return std::unexpected(fit.error());
  if (n != static_cast<ssize_t>(kKeyBytes)) return std::unexpected(fmt::format("凭据密钥文件不完整：{}", p.string()));
  return true;
}

// A new key in a file of its own, made here and nowhere else: a name nobody can guess, created
// exclusively, never through a link, readable by the owner only whatever the umask.
std::expected<std::filesystem::path, std::string> write_new_key(const std::filesystem::path& p,
                                                                const unsigned char* key) {
  std::filesystem::path tmp = p;
  tmp += fmt::format(".new-{}-{:016x}", ::getpid(), randombytes_random() * 0x100000000ULL + randombytes_random());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  bool ok =
      ::fchmod(fd, 0600) == 0 && ::write(fd, key, kKeyBytes) == static_cast<ssize_t>(kKeyBytes) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok) {
    ::unlink(tmp.c_str());
    return std::unexpected(os_error_text(err));
  }
  return tmp;
}

// Reads the master key, creating it on first use. Two processes racing to create it agree on
// whichever file was linked into place first.
std::expected<std::vector<unsigned char>, std::string> master_key(std::string_view app_id) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  auto p = key_path(app_id);
  if (!p) return std::unexpected(p.error());
  std::vector<unsigned char> key(kKeyBytes);
  auto found = read_key(*p, key.data());
  if (!found) return std::unexpected(found.error());
  if (*found) return key;

  crypto_aead_xchacha20poly1305_ietf_keygen(key.data());
  auto tmp = write_new_key(*p, key.data());
  if (!tmp) return std::unexpected(tmp.error());
  // Moved into place only if no other process got there first; then its key wins. A key file
  // with a second name is refused, so the move itself must not leave one: link() and unlink()
  // only where the file system cannot move without replacing.
  int placed = ::renameat2(AT_FDCWD, tmp->c_str(), AT_FDCWD, p->c_str(), RENAME_NOREPLACE);
  int err = errno;
  bool moved = placed == 0;
  if (placed != 0 && (err == EINVAL || err == ENOSYS)) {
    placed = ::link(tmp->c_str(), p->c_str());
    err = errno;
  }
  if (!moved) ::unlink(tmp->c_str());
  if (placed != 0 && err != EEXIST) return std::unexpected(os_error_text(err));
  found = read_key(*p, key.data());
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(fmt::format("凭据密钥文件不见了：{}", p->string()));
  return key;
}

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::expected<std::string, std::string> protect_secret(std::string_view app_id, std::string_view purpose,
                                                       std::string_view plain) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium unavailable"));
  auto key = master_key(app_id);
  if (!key) return std::unexpected(key.error());
  std::vector<unsigned char> box(kNonceBytes + plain.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  randombytes_buf(box.data(), kNonceBytes);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      box.data() + kNonceBytes, &clen, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
      reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(), nullptr, box.data(), key->data());
  box.resize(kNonceBytes + clen);
  std::string out(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the encoder's terminating NUL
  return out;
}

std::expected<std::string, std::string> unprotect_secret(std::string_view app_id, std::string_view purpose,
                                                         std::string_view sealed) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium unavailable"));
  std::vector<unsigned char> box(sealed.size());
  size_t len = 0;
  if (sodium_base642bin(box.data(), box.size(), sealed.data(), sealed.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < kNonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES)
    return std::unexpected(std::string("not a protected value"));
  auto key = master_key(app_id);
  if (!key) return std::unexpected(key.error());
  std::string plain(len - kNonceBytes - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long plen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &plen, nullptr, box.data() + kNonceBytes, len - kNonceBytes,
          reinterpret_cast<const unsigned char*>(purpose.data()), purpose.size(), box.data(), key->data()) != 0)
    return std::unexpected(std::string("protected by another key"));
  plain.resize(plen);
  return plain;
}

}  // namespace velk::platform
