/*
 * Tests the theme folder's commands and its watcher. A fixture gives each case an isolated user
 * and an app, and runs commands by name with JSON arguments, so that themes_read, theme_delete and
 * themes_guide_write act on a temporary configuration folder. The tests check which file names
 * count as themes and which contents parse. They check how delete matches ids and reports them,
 * that the guide is written whole, and that a folder which cannot be made is reported. The watcher
 * is tested both through its event handler, fed made-up notifications, and through real file
 * changes.
 */
#include <gtest/gtest.h>

#include <thread>

#include "agent_test_support.hpp"
#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "themes/themes.hpp"
#include "themes/themes_watch.hpp"

using nlohmann::json;
using velk::test::EventLog;
using velk::test::RecordedEvent;
using velk::test::write_text;
namespace fs = std::filesystem;

namespace {

class ThemesTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so user isolates the folders before app exists, and
  // ctx binds an app that is already constructed.
  ThemesTest() { velk::test::init_app(app); }
  fs::path dir() const { return user.config_dir() / "themes"; }
  velk::Reply call(const char* name, json args) { return velk::run_command(*velk::find_command(name), args, ctx); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir())) out.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to make comparisons stable.
    std::sort(out.begin(), out.end());
    return out;
  }

  velk::test::IsolatedUser user;
  velk::App app;
  velk::CallContext ctx{app, {}};
};

TEST(ThemeFileName, ExtensionIsExactlyJsonAfterTheLastDot) {
  struct Case {
    const char* name;
    bool theme;
  };
  // The extension is compared case by case and needs something before the last dot. "..json"
  // counts because its stem is ".", while ".json" and "a." do not.
  const Case cases[] = {{"a.json", true},      {"a.b.json", true}, {"..json", true}, {"a.JSON", false},
                        {"a.json.bak", false}, {".json", false},   {"json", false},  {"a.jsonx", false},
                        {"GUIDE.md", false},   {"a.", false}};
  for (const Case& c : cases) EXPECT_EQ(velk::is_theme_file_name(c.name), c.theme) << c.name;
}

TEST_F(ThemesTest, ReadListsParsedThemeFilesAndSkipsTheRest) {
  // The first use creates the configuration directory and the folder.
  ASSERT_FALSE(fs::exists(user.config_dir()));
  // Reading with no folder present gives an empty array and also creates the folder.
  auto empty = call("themes_read", json::object());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, json::array());
  EXPECT_TRUE(fs::is_directory(dir()));

  write_text(dir() / "a.json", R"({"name":"A","id":"a","id":"a2"})");
  // A top-level array counts as a theme, and trailing white space after it is accepted.
  write_text(dir() / "a.b.json", "[1, 2]  \n");
  // (Other names than a.json's: where letter case is ignored, "a.JSON" would be that file.)
  for (const char* ignored : {"b.JSON", "a.json.bak", ".json", "GUIDE.md"}) write_text(dir() / ignored, "{}");
  // A byte-order mark, text after the value, a byte that is not UTF-8 and a cut-off value each
  // make a file be skipped instead of failing the read.
  write_text(dir() / "bom.json", "\xEF\xBB\xBF{}");
  write_text(dir() / "trailing.json", "{} x");
  write_text(dir() / "latin1.json", "\"\xe9\"");
  write_text(dir() / "half.json", R"({"id":)");
  // A folder with a theme-like name is skipped, and files in subfolders are not searched.
  fs::create_directories(dir() / "x.json");
  write_text(dir() / "sub" / "deep.json", "{}");

  auto r = call("themes_read", json::object());
  ASSERT_TRUE(r.has_value());
  std::vector<std::string> got;
  for (auto& v : *r) got.push_back(v.dump());
  std::sort(got.begin(), got.end());
  // Members in key order; of a repeated key the last value wins.
  EXPECT_EQ(got, (std::vector<std::string>{R"([1,2])", R"({"id":"a2","name":"A"})"}));
}

TEST_F(ThemesTest, DeleteChecksTheIdAndRemovesEveryFileCarryingIt) {
  for (const std::string& id : {std::string(), std::string(65, 'a'), std::string("a.b"), std::string("é"),
                                std::string("a b"), std::string("../x")}) {
    // Each of these ids is refused: empty, 65 bytes, one with a dot, non-ASCII, one with a space,
    // and a path. The error is a fixed prefix followed by the id as given.
    auto r = call("theme_delete", {{"id", id}});
    ASSERT_FALSE(r.has_value()) << id;
    EXPECT_EQ(r.error(), "主题 id 不对：" + id);
  }
  // A 64-byte id is a valid id: no file carries it, so nothing is deleted and that is said.
  EXPECT_EQ(call("theme_delete", {{"id", std::string(64, 'a')}}).error(),
            "删不掉主题：没有哪个主题文件的 id 是 " + std::string(64, 'a'));

  write_text(dir() / "one.json", R"({"id":"ink-2"})");
  write_text(dir() / "two.json", R"({"id":"ink-2","name":"copy"})");
  // U+3000 sits in the C++ text, and the tab and U+00A0 are JSON escapes. Trimmed, the id is
  // "ink-2", so this file goes too.
  write_text(dir() / "blanks.json", "{\"id\":\" \\t\u3000ink-2\\u00a0 \"}");
  write_text(dir() / "inner-blank.json", R"({"id":"ink -2"})");
  write_text(dir() / "other.json", R"({"id":"Ink-2"})");
  write_text(dir() / "not-object.json", R"(["ink-2"])");
  write_text(dir() / "a.JSON", R"({"id":"ink-2"})");
  write_text(dir() / "broken.json", "{");
  fs::create_directories(dir() / "ink.json");
  const std::vector<std::string> before = names();

  // A delete that removes nothing is refused, so the page does not report the theme gone.
  auto none = call("theme_delete", {{"id", "no-such"}});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "删不掉主题：没有哪个主题文件的 id 是 no-such");
  EXPECT_EQ(names(), before);

  // The page lists a file under its id trimmed, so that id deletes it too.
  auto r = call("theme_delete", {{"id", "ink-2"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->is_null());
  // Only one, two and blanks are removed. An inner blank, a different letter case, an array, the
  // upper-case extension, a broken file and a folder are all kept.
  EXPECT_EQ(names(), (std::vector<std::string>{"a.JSON", "broken.json", "ink.json", "inner-blank.json",
                                               "not-object.json", "other.json"}));
}

TEST_F(ThemesTest, GuideIsWrittenWholeAndItsPathsAnswered) {
  // An existing guide that is longer than the new text must not leave its tail behind.
  write_text(dir() / "GUIDE.md", std::string(1000, 'x'));
  auto r = call("themes_guide_write", {{"text", "# 主题\n"}});
  ASSERT_TRUE(r.has_value()) << r.error();
  // ordered_json keeps "dir" before "guide", and the dumps are compared as text, so key order
  // matters.
  nlohmann::ordered_json expected = {{"dir", dir().string()}, {"guide", (dir() / "GUIDE.md").string()}};
  EXPECT_EQ(r->dump(), expected.dump());
  EXPECT_EQ(velk::test::read_text(dir() / "GUIDE.md"), "# 主题\n");

  // A link at the guide's name is replaced; the file it points to is left as it was.
  write_text(user.config_dir() / "elsewhere.txt", "keep");
  fs::remove(dir() / "GUIDE.md");
  // Where links cannot be made, the case ends as skipped here, after the first part has already
  // run.
  VELK_NEEDS_SYMLINKS();
  fs::create_symlink(user.config_dir() / "elsewhere.txt", dir() / "GUIDE.md");
  ASSERT_TRUE(call("themes_guide_write", {{"text", "# 新\n"}}).has_value());
  EXPECT_FALSE(fs::is_symlink(dir() / "GUIDE.md"));
  EXPECT_EQ(velk::test::read_text(dir() / "GUIDE.md"), "# 新\n");
  EXPECT_EQ(velk::test::read_text(user.config_dir() / "elsewhere.txt"), "keep");

  fs::remove(dir() / "GUIDE.md");
  // A folder at the guide's name cannot be replaced, so the write reports its own error.
  fs::create_directories(dir() / "GUIDE.md");
  auto blocked = call("themes_guide_write", {{"text", "x"}});
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().starts_with("写不了主题说明：")) << blocked.error();
}

TEST_F(ThemesTest, FolderThatCannotBeMadeIsReported) {
  // A plain file at the folder's path makes both commands report that the folder cannot be made,
  // while a read still answers an empty array.
  write_text(user.config_dir() / "themes", "a file where the folder belongs");
  auto r = call("theme_delete", {{"id", "a"}});
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("建不了主题目录：")) << r.error();
  EXPECT_TRUE(call("themes_guide_write", {{"text", "x"}}).error().starts_with("建不了主题目录："));
  EXPECT_EQ(*call("themes_read", json::object()), json::array());
}

// ---- Watching ---------------------------------------------------------------------------------

std::size_t change_count(const std::vector<RecordedEvent>& events) {
  std::size_t n = 0;
  for (const RecordedEvent& e : events) {
    // Every recorded event must be a themes:change with a null payload, so counting also checks
    // their form.
    EXPECT_EQ(e.name, "themes:change");
    EXPECT_TRUE(e.payload.is_null());
    ++n;
  }
  return n;
}

TEST(ThemesWatch, OneChangePerNotificationThatNamesAThemeFile) {
  auto log = std::make_shared<EventLog>();
  velk::App& app = velk::test::recording_app(log);
  using velk::platform::ChangeKind;
  using velk::platform::FolderChange;
  using velk::platform::FolderNotification;
  // The path need not exist, because the handler only inspects the names it is given.
  const fs::path d = "/t/themes";
  velk::themes_event_handler(
      app, FolderNotification(FolderChange{ChangeKind::Modify, {d / "a.json", d / "b.json", d / "c.json"}}));
  velk::themes_event_handler(app, FolderNotification(FolderChange{ChangeKind::Rename, {d / "x.tmp", d / "x.json"}}));
  velk::themes_event_handler(app, FolderNotification(FolderChange{ChangeKind::Modify, {d / "GUIDE.md"}}));
  velk::themes_event_handler(app, FolderNotification(FolderChange{ChangeKind::Create, {d / "a.JSON", d / ".json"}}));
  velk::themes_event_handler(app, FolderNotification(FolderChange{ChangeKind::Other, {d}}));
  velk::themes_event_handler(app, FolderNotification(std::unexpected(std::string("overflow"))));
  // Two events are expected: one for the notification naming three theme files, and one for the
  // rename ending in x.json. The guide, the names that are not themes, the bare folder and the
  // error add none.
  EXPECT_EQ(change_count(log->events()), 2u);
}

TEST(ThemesWatch, FileChangesReachThePageAndTheGuideDoesNot) {
  velk::test::IsolatedUser user;
  auto log = std::make_shared<EventLog>();
  velk::App& app = velk::test::recording_app(log);
  velk::start_themes_watch(app);
  std::shared_ptr<velk::platform::FolderWatch> watcher;
  {
    // The watcher is read under the theme state's lock, the lock that guards it.
    std::lock_guard g(app.themes.lock);
    watcher = app.themes.watcher;
  }
  ASSERT_NE(watcher, nullptr);
  fs::path dir = user.config_dir() / "themes";
  ASSERT_TRUE(fs::is_directory(dir));
  auto count = [&] { return change_count(log->events()); };
  auto grows_past = [&](std::size_t n) {
    // Waits up to five seconds for the count to pass n, which lets events arrive from the watching
    // thread.
    return log->wait_for([&](auto& ev) { return change_count(ev) > n; }, std::chrono::seconds(5));
  };

  write_text(dir / "t.json", R"({"id":"t"})");
  ASSERT_TRUE(grows_past(0));

  // Nothing but non-theme files changes: no event within a while, though a later theme file's
  // change still arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::size_t settled = count();
  ASSERT_TRUE(velk::themes_guide_write(app, "guide").has_value());
  for (const char* name : {"a.JSON", "a.json.bak", ".json"}) write_text(dir / name, "{}");
  write_text(dir / "sub" / "deep.json", "{}");
  // Two writes to a file in a subfolder, which the watch must not count as a theme change.
  write_text(dir / "sub" / "deep.json", "{ }");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(count(), settled);

  // Deleting a theme reports the removed file.
  ASSERT_TRUE(velk::theme_delete(app, "t").has_value());
  EXPECT_TRUE(grows_past(settled));
  // The watcher is stopped before the isolated folders and the app are torn down.
  watcher->stop();
}

}  // namespace
