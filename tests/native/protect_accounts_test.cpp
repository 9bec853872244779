// The credentials key's folder against other accounts that could take it away: each set-up is
// made with accounts of its own, in a mount namespace whose /etc/passwd and /etc/group are the
// case's, so nothing of it reaches the machine's account database.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "platform/protect.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using velk::test::write_text;

constexpr uid_t kUser = 5001;   // "tovo", whose key it is
constexpr uid_t kOther = 5002;  // "mallory"

// Runs `fn` in a child process and gives back the text it returned; with `account`, the child runs
// as that account, with the groups the account database gives it.
std::string in_child(const std::function<std::string()>& fn, const char* account = nullptr) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string said;
    const passwd* pw = account ? ::getpwnam(account) : nullptr;
    if (account &&
        (!pw || ::initgroups(account, pw->pw_gid) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0))
      said = std::string("could not become ") + account;
    else
      said = fn();
    ssize_t ignored = ::write(out[1], said.data(), said.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return said;
}

// Puts the account files in place for this process and its children only; "skip: ..." when the
// system has no mount namespaces to give.
std::string own_accounts(const fs::path& scratch, const std::string& passwd, const std::string& group) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("skip: no mount namespace: ") + std::strerror(errno);
  write_text(scratch / "passwd", passwd);
  write_text(scratch / "group", group);
  for (const char* f : {"passwd", "group"})
    if (::mount((scratch / f).c_str(), (fs::path("/etc") / f).c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip: cannot bind the account files: ") + std::strerror(errno);
  return {};
}

// An access ACL as the kernel keeps it: a version, then tag, permissions and id, in the kernel's
// order of tags.
struct AclEntry {
  std::uint16_t tag, perm;
  std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 1, kNamedUser = 2, kGroupObj = 4, kNamedGroup = 8, kMask = 0x10, kOtherAll = 0x20;
constexpr std::uint32_t kNoId = 0xffffffff;
bool set_acl(const fs::path& p, std::vector<AclEntry> entries) {
  std::vector<unsigned char> v(4 + entries.size() * sizeof(AclEntry));
  const std::uint32_t version = 2;
  std::memcpy(v.data(), &version, 4);
  std::memcpy(v.data() + 4, entries.data(), entries.size() * sizeof(AclEntry));
  return ::setxattr(p.c_str(), "system.posix_acl_access", v.data(), v.size(), 0) == 0;
}
// The owner's rwx, r-x for the owning group and everyone, and one named entry under `mask`.
std::vector<AclEntry> acl_with(AclEntry named, std::uint16_t mask) {
  std::vector<AclEntry> acl{{kUserObj, 7, kNoId}, {kGroupObj, 5, kNoId}, {kMask, mask, kNoId}, {kOtherAll, 5, kNoId}};
  acl.insert(std::ranges::find_if(acl, [&](const AclEntry& e) { return e.tag > named.tag; }), named);
  return acl;
}

TEST(ProtectAccounts, NoKeyIsUsedWhereAnotherAccountCouldTakeItsFolderAway) {
  if (::geteuid() != 0) GTEST_SKIP() << "accounts of their own, and acting as them, need root";
  velk::test::TempDir scratch;
  const fs::path home = scratch / "home", base = home / "data", keys = base / "app";
  const fs::path sticky = scratch / "sticky";
  const std::string people = "root:x:0:0::/root:/bin/sh\ntovo:x:5001:5001::/:/bin/sh\n";
  const std::string groups = "root:x:0:\ntovo:x:5001:\nmallory:x:5002:\n";
  const std::string mallory = "mallory:x:5002:5002::/:/bin/sh\n";
  const std::string mallory_in_tovo = "mallory:x:5002:5001::/:/bin/sh\n";
  auto moved_away = [&] { return ::rename(keys.c_str(), (base / "gone").c_str()) == 0; };
  struct Case {
    const char* what;
    std::string passwd, group;
    std::function<bool()> arrange;  // as root
    fs::path data;                  // the data folder the key's folder is in
    std::function<bool()> take;     // as the other account: what it can do to the key's folder
    const char* reason;             // null: the key is made and used
  };
  const Case cases[] = {
      {"the folder above writable by the user's private group", people + mallory, groups,
       [&] { return ::chmod(base.c_str(), 0775) == 0; }, base, nullptr, nullptr},
      {"the user's private group another account's primary group", people + mallory_in_tovo, groups,
       [&] { return ::chmod(base.c_str(), 0775) == 0; }, base, moved_away, "上层文件夹的权限是 0775"},
      {"the user's private group listing another account in a second entry", people + mallory,
       groups + "staff:x:5001:mallory\n", [&] { return ::chmod(base.c_str(), 0775) == 0; }, base, moved_away,
       "上层文件夹的权限是 0775"},
      {"the folder above letting another account write through its ACL", people + mallory, groups,
       [&] {
         return set_acl(base, acl_with({kNamedUser, 7, kOther}, 7));
       },
       base, moved_away, "上层文件夹的访问控制列表让别的用户也能写入"},
      {"the key's folder letting another group write through its ACL", people + mallory, groups,
       [&] {
         fs::create_directory(keys);
         return ::chown(keys.c_str(), kUser, kUser) == 0 && set_acl(keys, acl_with({kNamedGroup, 7, kOther}, 7));
       },
       base, [&] { return ::close(::open((keys / "planted").c_str(), O_CREAT | O_WRONLY, 0600)) == 0; },
       "凭据密钥所在的文件夹的访问控制列表让别的用户也能写入"},
      {"an ACL whose mask takes another account's write away", people + mallory, groups,
       [&] {
         return set_acl(base, acl_with({kNamedUser, 7, kOther}, 5));
       },
       base, nullptr, nullptr},
      {"the path through another account's link in root's sticky folder", people + mallory, groups,
       [&] {
         fs::create_directory_symlink(base, sticky / "data");
         return ::lchown((sticky / "data").c_str(), kOther, kOther) == 0;
       },
       sticky / "data", [&] { return ::unlink((sticky / "data").c_str()) == 0; }, "不属于当前用户或 root 的链接"},
      {"the user's own link leading through another account's link", people + mallory, groups,
       [&] {
         fs::create_directory_symlink(base, sticky / "via");
         fs::create_directory_symlink("../sticky/via", home / "alias");
         return ::lchown((sticky / "via").c_str(), kOther, kOther) == 0 &&
                ::lchown((home / "alias").c_str(), kUser, kUser) == 0;
       },
       home / "alias", [&] { return ::unlink((sticky / "via").c_str()) == 0; }, "不属于当前用户或 root 的链接"},
      {"the user's own link in root's sticky folder", people + mallory, groups,
       [&] {
         fs::create_directory_symlink(base, sticky / "data");
         return ::lchown((sticky / "data").c_str(), kUser, kUser) == 0;
       },
       sticky / "data", nullptr, nullptr},
  };
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0755), 0);
  for (const Case& c : cases) {
    fs::remove_all(home);
    fs::remove_all(sticky);
    fs::create_directories(base);
    fs::create_directories(sticky);
    ASSERT_EQ(::chown(home.c_str(), kUser, kUser) | ::chown(base.c_str(), kUser, kUser) | ::chmod(home.c_str(), 0755) |
                  ::chmod(base.c_str(), 0755) | ::chmod(sticky.c_str(), 01777),
              0);
    ASSERT_TRUE(c.arrange()) << c.what << ": " << std::strerror(errno);
    std::string said = in_child([&]() -> std::string {
      if (std::string no = own_accounts(scratch.path(), c.passwd, c.group); !no.empty()) return no;
      ::umask(022);
      std::string used = in_child(
          [&]() -> std::string {
            velk::platform::override_base_dirs(scratch / "config", c.data);
            auto sealed = velk::platform::protect_secret("app", "wechat", "secret");
            if (!sealed) return "refused: " + sealed.error();
            auto plain = velk::platform::unprotect_secret("app", "wechat", *sealed);
            return plain && *plain == "secret" ? "used" : "not opened again";
          },
          "tovo");
      if (!c.take) return used;
      return used + (in_child([&] { return std::string(c.take() ? "; taken" : "; kept"); }, "mallory"));
    });
    if (said.starts_with("skip: ")) GTEST_SKIP() << said.substr(6);
    if (!c.reason) {
      EXPECT_EQ(said, "used") << c.what;
      continue;
    }
    // The set-up is one where the other account really can take the folder away.
    EXPECT_TRUE(said.starts_with("refused: ") && said.find(c.reason) != std::string::npos && said.ends_with("; taken"))
        << c.what << ": " << said;
    std::error_code ec;
    EXPECT_FALSE(fs::exists(keys / "credentials.key", ec)) << c.what;
  }
}

}  // namespace
#endif
