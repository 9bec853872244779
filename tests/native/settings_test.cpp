#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "config/file_save.hpp"
#include "config/settings.hpp"
#include "platform/os_error.hpp"
#include "test_support.hpp"

namespace {

using velk::test::read_text;
using velk::test::write_text;

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() { velk::test::init_app(app); }
  std::filesystem::path file() const { return user.config_dir() / "settings.json"; }
  velk::test::IsolatedUser user;
  velk::App app;
};

TEST_F(SettingsTest, FirstLoadCreatesTheFolderButNoFile) {
  EXPECT_TRUE(velk::config_load(app).empty());
  EXPECT_TRUE(std::filesystem::is_directory(user.config_dir()));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(SettingsTest, UnreadableFilesReadAsEmpty) {
  const char* bad[] = {
      "{\"a\": 1}",                  // a value that is not a string
      "\xEF\xBB\xBF{\"a\": \"b\"}",  // byte-order mark
      "{\"a\": \"b\"} x",            // trailing garbage
      "[\"a\"]",                     // not an object
      "{\"a\": \"\xFF\"}",           // not UTF-8
      "{\"a\": \"\xC0\xAF\"}",       // an overlong form is not UTF-8 either
      "{\"a\": ",                    // truncated
  };
  for (const char* text : bad) {
    write_text(file(), text);
    EXPECT_TRUE(velk::load_settings(app).empty()) << text;
  }
  write_text(file(), " \t\n{\"a\": \"1\", \"a\": \"2\"}\r\n");
  EXPECT_EQ(velk::load_settings(app), (velk::Settings{{"a", "2"}}));
}

TEST_F(SettingsTest, TheNextWriteKeepsAnUnreadableFileAside) {
  const auto aside = user.config_dir() / "settings.json.bad";
  write_text(file(), "{\"wechat\": \"half a line");
  ASSERT_TRUE(velk::config_write(app, "a", "1"));
  EXPECT_EQ(read_text(aside), "{\"wechat\": \"half a line");
  EXPECT_EQ(velk::load_settings(app), (velk::Settings{{"a", "1"}}));

  // A readable file is written over as usual and leaves the kept copy alone.
  ASSERT_TRUE(velk::config_remove(app, "a"));
  EXPECT_EQ(read_text(aside), "{\"wechat\": \"half a line");
  // The newest unreadable file is the one kept.
  write_text(file(), "[]");
  ASSERT_TRUE(velk::config_write(app, "b", "2"));
  EXPECT_EQ(read_text(aside), "[]");
  EXPECT_EQ(read_text(file()), "{\n  \"b\": \"2\"\n}");
}

TEST_F(SettingsTest, WritesSortedPrettyTextWithoutTrailingNewline) {
  for (auto [k, v] : {std::pair{"wechat-uploads", "{}"},
                      {"ui.appearance", "dark"},
                      {"agent.kind", "codex"},
                      {"agent.bin.claude", "/x/claude"},
                      {"update.lastCheck", "1"},
                      {"名字", "值\"引号\""}})
    ASSERT_TRUE(velk::config_write(app, k, v));
  EXPECT_EQ(read_text(file()),
            "{\n  \"agent.bin.claude\": \"/x/claude\",\n  \"agent.kind\": \"codex\",\n  \"ui.appearance\": \"dark\",\n"
            "  \"update.lastCheck\": \"1\",\n  \"wechat-uploads\": \"{}\",\n  \"名字\": \"值\\\"引号\\\"\"\n}");
  ASSERT_TRUE(velk::config_remove(app, "agent.kind"));
  EXPECT_FALSE(velk::config_load(app).contains("agent.kind"));
}

TEST_F(SettingsTest, RemovingAnAbsentKeyStillWritesTheFile) {
  ASSERT_TRUE(velk::config_remove(app, "nothing"));
  EXPECT_EQ(read_text(file()), "{}");
}

TEST_F(SettingsTest, AFailedWriteNamesTheSettingsAndLeavesNoTemporaryFile) {
  std::filesystem::create_directories(file());  // settings.json is a folder: nothing can replace it
  EXPECT_TRUE(velk::config_load(app).empty());
  auto r = velk::config_write(app, "a", "b");
  ASSERT_FALSE(r);
  // Windows: "not supported on a directory", refused at once rather than retried as a refusal.
  EXPECT_TRUE(velk::test::os_error_is(r.error(), "存不了设置：", "Is a directory", 21, 336));
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(user.config_dir())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(SettingsTest, CredentialsAreProtectedOnDiskAndPlainToThePage) {
  const std::string secret = R"({"appId":"wx1","appSecret":"s3cr3t-value"})";
  ASSERT_TRUE(velk::config_write(app, "wechat", secret));
  ASSERT_TRUE(velk::config_write(app, "reader-key", "jina_key_123"));
  EXPECT_EQ(velk::config_load(app).at("wechat"), secret);
  EXPECT_EQ(velk::setting_get(app, "reader-key"), "jina_key_123");
  std::string disk = read_text(file());
  EXPECT_EQ(disk.find("s3cr3t-value"), std::string::npos);
  EXPECT_EQ(disk.find("jina_key_123"), std::string::npos);

#ifndef _WIN32
  // The master key lives outside the configuration directory, readable by the owner only.
  struct stat st {};
  ASSERT_EQ(::stat((user.data_dir() / "credentials.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
}

TEST_F(SettingsTest, PlainCredentialFromAnEarlierVersionIsReadAndProtectedAtNextWrite) {
  write_text(file(), "{\n  \"reader-key\": \"old-plain\"\n}");
  EXPECT_EQ(velk::setting_get(app, "reader-key"), "old-plain");
  ASSERT_TRUE(velk::config_write(app, "ui.appearance", "light"));
  EXPECT_EQ(read_text(file()).find("old-plain"), std::string::npos);
  EXPECT_EQ(velk::setting_get(app, "reader-key"), "old-plain");
}

TEST_F(SettingsTest, ACredentialThatCannotBeTurnedBackIsHiddenButKept) {
  ASSERT_TRUE(velk::config_write(app, "wechat", "secret"));
#ifdef _WIN32
  // The system keeps the account's key out of reach; a value sealed for another setting cannot be
  // turned back either.
  ASSERT_TRUE(velk::config_write(app, "reader-key", "other"));
  auto doc = nlohmann::ordered_json::parse(read_text(file()));
  doc["wechat"] = doc["reader-key"];
  write_text(file(), doc.dump(2));
  std::string sealed_file = read_text(file());
#else
  std::string sealed_file = read_text(file());
  // Another account's key: this user's master key no longer matches.
  std::filesystem::remove(user.data_dir() / "credentials.key");
#endif
  EXPECT_FALSE(velk::config_load(app).contains("wechat"));
  ASSERT_TRUE(velk::config_write(app, "ui.appearance", "dark"));
  std::string after = read_text(file());
  auto sealed_line = [](const std::string& t) { return t.substr(t.find("\"wechat\"")); };
  EXPECT_EQ(sealed_line(after).substr(0, sealed_line(after).find('\n')),
            sealed_line(sealed_file).substr(0, sealed_line(sealed_file).find('\n')));
  // Writing the key itself replaces it.
  ASSERT_TRUE(velk::config_write(app, "wechat", "new"));
  EXPECT_EQ(velk::config_load(app).at("wechat"), "new");
}

#ifndef _WIN32
// A master key file that is a link, someone else's, open to others, reached by a second name, or
// kept where other accounts may write is not used: the values sealed under it stay hidden and
// untouched, and writing a credential fails with the reason.
TEST_F(SettingsTest, AnUnfitMasterKeyFileIsRefusedAndTheSealedValuesKept) {
  const auto key = user.data_dir() / "credentials.key";
  struct Case {
    const char* what;
    std::function<bool()> spoil;  // false: the case cannot be set up here
    const char* reason;
  };
  const Case cases[] = {
      {"open to others", [&] { return ::chmod(key.c_str(), 0644) == 0; }, "权限是 0644"},
      {"group-writable", [&] { return ::chmod(key.c_str(), 0620) == 0; }, "权限是 0620"},
      {"a link",
       [&] {
         auto elsewhere = user.root() / "elsewhere.key";
         std::filesystem::rename(key, elsewhere);
         std::filesystem::create_symlink(elsewhere, key);
         return true;
       },
       "是一个链接"},
      {"another user's", [&] { return ::chown(key.c_str(), 1, 1) == 0; }, "不属于当前用户"},
      {"a second name for the file", [&] { return ::link(key.c_str(), (user.root() / "also-0600.txt").c_str()) == 0; },
       "有 2 个硬链接"},
      {"in a linked folder others may write",
       [&] {
         auto shared = user.root() / "shared";
         std::filesystem::remove_all(shared);
         std::filesystem::rename(user.data_dir(), shared);
         std::filesystem::create_directory_symlink(shared, user.data_dir());
         return ::chmod(shared.c_str(), 0777) == 0;
       },
       "权限是 0777，别的用户也能写入"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(user.data_dir());
    std::filesystem::remove(file());
    ASSERT_TRUE(velk::config_write(app, "wechat", "secret")) << c.what;
    ASSERT_EQ(velk::config_load(app).at("wechat"), "secret");
    // Only an administrator can give a file to another user; elsewhere that case is left out.
    if (!c.spoil()) {
      ASSERT_EQ(errno, EPERM) << c.what << ": " << velk::platform::os_error_text(errno);
      continue;
    }
    const std::string sealed_file = read_text(file());
    EXPECT_FALSE(velk::config_load(app).contains("wechat")) << c.what;
    auto refused = velk::config_write(app, "wechat", "new");
    ASSERT_FALSE(refused) << c.what;
    EXPECT_NE(refused.error().find(c.reason), std::string::npos) << refused.error();
    EXPECT_EQ(read_text(file()), sealed_file) << c.what;
    // Other settings still save, and the sealed value goes along as it was.
    ASSERT_TRUE(velk::config_write(app, "ui.appearance", "dark")) << c.what;
    EXPECT_NE(read_text(file()).find(nlohmann::json::parse(sealed_file)["wechat"].get<std::string>()),
              std::string::npos);
  }
}

// Another account could delete a key made in such a folder, and with it every value sealed under it.
TEST_F(SettingsTest, NoMasterKeyIsMadeInALinkedFolderOthersMayWrite) {
  const auto shared = user.root() / "shared";
  std::filesystem::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  std::filesystem::create_directories(user.data_dir().parent_path());
  std::filesystem::create_directory_symlink(shared, user.data_dir());
  auto refused = velk::config_write(app, "wechat", "secret");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("别的用户也能写入"), std::string::npos) << refused.error();
  EXPECT_TRUE(std::filesystem::is_empty(shared));
  ASSERT_TRUE(velk::config_write(app, "ui.appearance", "dark"));
  EXPECT_EQ(velk::load_settings(app), (velk::Settings{{"ui.appearance", "dark"}}));
}

// One who may change a folder above the key's can move the key's folder away, and the next start
// would make a new key: the key is kept only below folders that are the user's or root's and that
// no other account may write, up to the root, where links take the path and along it as written.
TEST_F(SettingsTest, NoMasterKeyIsUsedBelowAFolderOthersMayChange) {
  const auto base = user.root() / "data";
  const auto shared = user.root() / "shared";
  struct Case {
    const char* what;
    std::function<bool()> arrange;  // false: the case cannot be set up here
    const char* reason;             // null: the key is made and used
  };
  const Case cases[] = {
      {"the folder above open to everyone", [&] { return ::chmod(base.c_str(), 0777) == 0; },
       "上层文件夹的权限是 0777，别的用户也能写入"},
      {"two folders above open to everyone", [&] { return ::chmod(user.root().c_str(), 0777) == 0; },
       "上层文件夹的权限是 0777，别的用户也能写入"},
      // Open to everyone but sticky counts as closed only for root's folders, the system's shared ones.
      {"the user's folder above open to everyone but sticky",
       [&] { return ::geteuid() != 0 && ::chmod(base.c_str(), 01777) == 0; }, "上层文件夹的权限是 1777"},
      {"a link kept in a folder open to everyone",
       [&] {
         std::filesystem::create_directories(shared);
         std::filesystem::rename(base, user.root() / "real-data");
         std::filesystem::create_directory_symlink(user.root() / "real-data", shared / "data");
         velk::platform::override_base_dirs(user.root() / "config", shared / "data");
         return ::chmod(shared.c_str(), 0777) == 0;
       },
       "上层文件夹的权限是 0777，别的用户也能写入"},
      {"the folder above writable by the user's private group",
       [&] {
         const group* own = ::getgrgid(::getegid());
         const passwd* me = ::getpwuid(::geteuid());
         return own && me && std::string(own->gr_name) == me->pw_name && ::chmod(base.c_str(), 0775) == 0;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::permissions(user.root(), std::filesystem::perms(0755));
    for (const auto& p : {base, shared, user.root() / "real-data"}) std::filesystem::remove_all(p);
    std::filesystem::create_directories(base);
    velk::platform::override_base_dirs(user.root() / "config", base);
    std::filesystem::remove(file());
    if (!c.arrange()) {
      std::cout << "[ skipped  ] " << c.what << ": cannot be arranged for this account\n";
      continue;
    }
    auto written = velk::config_write(app, "wechat", "secret");
    if (!c.reason) {
      ASSERT_TRUE(written) << c.what << ": " << written.error();
      EXPECT_EQ(velk::config_load(app).at("wechat"), "secret") << c.what;
      continue;
    }
    ASSERT_FALSE(written) << c.what;
    EXPECT_NE(written.error().find(c.reason), std::string::npos) << c.what << ": " << written.error();
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(user.data_dir() / "credentials.key", ec)) << c.what;
  }
  std::filesystem::permissions(user.root(), std::filesystem::perms(0755));
}

// Folders that only an administrator can give to another account or to root.
TEST_F(SettingsTest, AFolderAboveTheKeyMustBeTheUsersOrRootsAndClosedToOthers) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another account or to root needs root";
  const auto base = user.root() / "data";
  const uid_t other = 65534;  // nobody
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* reason;
  };
  const Case cases[] = {
      {"another account's", other, other, 0755, "上层文件夹不属于当前用户或 root"},
      {"another account's, open to everyone and sticky", other, other, 01777, "上层文件夹不属于当前用户或 root"},
      {"writable by a group that is not the user's own", 0, other, 0775, "上层文件夹的权限是 0775"},
      {"root's, open to everyone but sticky", 0, 0, 01777, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base);
    std::filesystem::remove(file());
    ASSERT_EQ(::chown(base.c_str(), c.owner, c.group), 0) << c.what;
    ASSERT_EQ(::chmod(base.c_str(), c.mode), 0) << c.what;
    auto written = velk::config_write(app, "wechat", "secret");
    if (!c.reason) {
      ASSERT_TRUE(written) << c.what << ": " << written.error();
      continue;
    }
    ASSERT_FALSE(written) << c.what;
    EXPECT_NE(written.error().find(c.reason), std::string::npos) << c.what << ": " << written.error();
  }
}

// The account that owns the folder above the key's moves the key's folder away. The next start
// makes no new key there: the values sealed before stay as they are and open again once the
// folder is back in a place only the user controls.
TEST_F(SettingsTest, AnotherAccountMovingTheKeysFolderAwayLosesNoSealedValue) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another account needs root";
  const auto base = user.root() / "data";
  const uid_t other = 65534;  // nobody
  ASSERT_TRUE(velk::config_write(app, "wechat", "secret"));
  const std::string sealed_file = read_text(file());
  ASSERT_EQ(::chown(base.c_str(), other, other), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    bool moved = ::setgid(other) == 0 && ::setuid(other) == 0 &&
                 ::rename(user.data_dir().c_str(), (base / "moved").c_str()) == 0;
    ::_exit(moved ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other account could not move the folder";

  EXPECT_FALSE(velk::config_load(app).contains("wechat"));
  auto refused = velk::config_write(app, "wechat", "new");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("上层文件夹不属于当前用户或 root"), std::string::npos) << refused.error();
  EXPECT_FALSE(std::filesystem::exists(user.data_dir() / "credentials.key"));
  EXPECT_EQ(read_text(file()), sealed_file);

  std::filesystem::remove_all(user.data_dir());
  std::filesystem::rename(base / "moved", user.data_dir());
  ASSERT_EQ(::chown(base.c_str(), 0, 0), 0);
  EXPECT_EQ(velk::config_load(app).at("wechat"), "secret");
}

// The key is made readable by its owner alone whatever the process's umask, so that the next
// start accepts it.
TEST_F(SettingsTest, ANewMasterKeyIsTheOwnersAloneWhateverTheUmask) {
  // The folders first: a umask that takes the owner's bits would leave them unusable.
  std::filesystem::create_directories(user.data_dir());
  std::filesystem::create_directories(user.config_dir());
  mode_t before = ::umask(0277);
  auto written = velk::config_write(app, "reader-key", "k");
  ::umask(before);
  ASSERT_TRUE(written) << written.error();
  struct stat st {};
  ASSERT_EQ(::lstat((user.data_dir() / "credentials.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(velk::setting_get(app, "reader-key"), "k");
}
#endif

TEST_F(SettingsTest, ProtectedValueMovedToAnotherKeyDoesNotTurnBack) {
  ASSERT_TRUE(velk::config_write(app, "wechat", "secret"));
  std::string text = read_text(file());
  text.replace(text.find("\"wechat\""), 8, "\"reader-key\"");
  write_text(file(), text);
  EXPECT_FALSE(velk::config_load(app).contains("reader-key"));
}

TEST(FileSave, WritesReplacesAndReportsFailures) {
  velk::test::TempDir dir;
  auto p = dir / "a.png";
  ASSERT_TRUE(velk::file_save(p.string(), {1, 2, 3}));
  ASSERT_TRUE(velk::file_save(p.string(), {9}));
  EXPECT_EQ(read_text(p), "\x09");

  auto missing = (dir / "no-such-folder" / "b.png").string();
  auto r = velk::file_save(missing, {1});
  ASSERT_FALSE(r);
  EXPECT_TRUE(velk::test::os_error_is(r.error(), "存不了 " + missing + "：", "No such file or directory", 2, 3));
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such-folder"));

  // The system would stop at the NUL and write saved.png.
  auto cut = (dir / "saved.png").string() + std::string("\0.txt", 5);
  auto refused = velk::file_save(cut, {1});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(velk::test::os_error_is(refused.error(), "存不了 " + cut + "：", "Invalid argument", 22, 123));
  EXPECT_FALSE(std::filesystem::exists(dir / "saved.png"));

  // A relative path would be taken from the folder the process started in.
  const auto start = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto relative = velk::file_save("rel.png", {1});
  std::filesystem::current_path(start);
  ASSERT_FALSE(relative);
#ifdef _WIN32
  const int invalid_name = 123;  // ERROR_INVALID_NAME
#else
  const int invalid_name = EINVAL;
#endif
  EXPECT_EQ(relative.error(), "存不了 rel.png：" + velk::platform::os_error_text(invalid_name));
  EXPECT_FALSE(std::filesystem::exists(dir / "rel.png"));
}

TEST(ConfigDir, UnresolvableFolderGivesItsText) {
#ifdef _WIN32
  GTEST_SKIP() << "the known folders always resolve on Windows";
#endif
  velk::test::IsolatedUser user;
  velk::platform::override_base_dirs({}, {});
  velk::test::unset_env("XDG_CONFIG_HOME");
  velk::test::unset_env("HOME");
  velk::App app;
  velk::test::init_app(app);
  auto r = velk::config_write(app, "a", "b");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "找不到配置目录：unknown path");
  EXPECT_TRUE(velk::config_load(app).empty());
}

TEST(ConfigDir, AFolderThatCannotBeCreatedGivesTheBareSystemText) {
  velk::test::IsolatedUser user;
  // The configuration base is a file: its child folder cannot be made.
  write_text(user.root() / "config", "not a folder");
  velk::App app;
  velk::test::init_app(app);
  auto r = velk::config_write(app, "a", "b");
  ASSERT_FALSE(r);
  EXPECT_TRUE(velk::test::os_error_is(r.error(), "", "Not a directory", 20, -1));
  EXPECT_TRUE(velk::config_load(app).empty());
  EXPECT_EQ(read_text(user.root() / "config"), "not a folder");
}

}  // namespace
