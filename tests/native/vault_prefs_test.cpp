/*
 * Tests the per-workspace preference store and the file that remembers the last workspace, both
 * kept in the isolated user's configuration folder. Each test calls commands through `call` on an
 * app that SetUp prepares, then reads the resulting files directly to check their exact text. The
 * store is one JSON object keyed by the workspace directory string, so writes for different
 * workspaces land in the same file. The tests cover sorted, pretty-printed output, null entries,
 * stores that cannot be parsed, one-time adoption of a workspace's `.velk.json`, and the trimming
 * and checks that `vault_recall` applies.
 */
#include <gtest/gtest.h>

#include "vault/prefs.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velk::test::call;
using velk::test::read_text;
using velk::test::write_text;

namespace {

// Each test gets its own user configuration folder and temporary directory, so store files never
// carry over between tests.
class VaultPrefs : public ::testing::Test {
 protected:
  velk::test::IsolatedUser user;
  velk::test::TempDir tmp;
  velk::App app;
  void SetUp() override { velk::test::init_app(app); }
  fs::path prefs_file() const { return user.config_dir() / "prefs.json"; }
  fs::path vault_txt() const { return user.config_dir() / "vault.txt"; }
  // Sorts the names so the comparison does not depend on directory iteration order. The tests use
  // it to show that only the expected file is left, with no temporary or extra file beside it.
  std::vector<std::string> config_files() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(user.config_dir())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Workspace b is written first, yet a comes first in the file. Keys are sorted at both levels,
// indented by two spaces, the backslash is doubled by JSON escaping, and there is no trailing
// newline.
TEST_F(VaultPrefs, WritesEveryWorkspaceSortedAndPrettyPrinted) {
  ASSERT_TRUE(call(app, "prefs_write", {{"dir", "D:\\b"}, {"prefs", {{"themeId", "t"}, {"activeId", "x.md"}}}}).ok);
  ASSERT_TRUE(
      call(app, "prefs_write", {{"dir", "D:\\a"}, {"prefs", {{"linkFootnotes", true}, {"densityId", 2.5}}}}).ok);
  EXPECT_EQ(read_text(prefs_file()),
            "{\n"
            "  \"D:\\\\a\": {\n"
            "    \"densityId\": 2.5,\n"
            "    \"linkFootnotes\": true\n"
            "  },\n"
            "  \"D:\\\\b\": {\n"
            "    \"activeId\": \"x.md\",\n"
            "    \"themeId\": \"t\"\n"
            "  }\n"
            "}");
  // Replaced in one step: no temporary file stays behind.
  EXPECT_EQ(config_files(), std::vector<std::string>{"prefs.json"});
}

TEST_F(VaultPrefs, NullIsStoredAndAnUnreadableStoreIsReplaced) {
  fs::path ws = tmp / "ws";
  fs::create_directories(ws);
  // A null value is stored as an entry rather than dropped, and `vault_load` hands it back as
  // null.
  ASSERT_TRUE(call(app, "prefs_write", {{"dir", ws.string()}, {"prefs", nullptr}}).ok);
  auto load = call(app, "vault_load", {{"dir", ws.string()}});
  EXPECT_TRUE(load.value["prefs"].is_null());
  // The key as JSON text: a Windows path's backslashes come out escaped.
  EXPECT_EQ(read_text(prefs_file()), "{\n  " + nlohmann::json(ws.string()).dump() + ": null\n}");

  EXPECT_FALSE(call(app, "prefs_write", {{"dir", "x"}}).ok);  // the key itself is required

  // None of these texts is one plain JSON object. Writing over each one starts a fresh object that
  // holds only the new key.
  for (const char* broken : {"[1,2]", "{\"a\":1} x", "\xEF\xBB\xBF{\"a\":1}", "{\"a\":", "\xFF"}) {
    write_text(prefs_file(), broken);
    ASSERT_TRUE(call(app, "prefs_write", {{"dir", "only"}, {"prefs", 1}}).ok);
    EXPECT_EQ(read_text(prefs_file()), "{\n  \"only\": 1\n}") << broken;
    EXPECT_EQ(read_text(fs::path(prefs_file()) += ".bad"), broken);  // kept beside, not lost
  }
  write_text(prefs_file(), "{\"k\":1,\"k\":2}");  // of a key written twice the last counts
  EXPECT_EQ(velk::vault::load_prefs(app).at("k"), 2);
}

// `vault_load` moves a workspace's `.velk.json` into the store under `ws.string()` only when no
// entry exists yet. It deletes the file in every case except when the name is a folder.
TEST_F(VaultPrefs, LegacyFileIsAdoptedOnceAndRemoved) {
  fs::path ws = tmp / "ws";
  write_text(ws / ".velk.json", R"({"themeId":"old"})");
  auto load = call(app, "vault_load", {{"dir", ws.string()}});
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.value["prefs"], json({{"themeId", "old"}}));
  EXPECT_EQ(load.value["tree"].at(0)["name"], ".velk.json");  // listed by the load that removes it
  EXPECT_FALSE(fs::exists(ws / ".velk.json"));
  EXPECT_EQ(velk::vault::load_prefs(app).at(ws.string()), json({{"themeId", "old"}}));

  // With an entry already stored the stored one wins; the file goes all the same.
  write_text(ws / ".velk.json", R"({"themeId":"older"})");
  EXPECT_EQ(call(app, "vault_load", {{"dir", ws.string()}}).value["prefs"], json({{"themeId", "old"}}));
  EXPECT_FALSE(fs::exists(ws / ".velk.json"));

  // Not JSON: removed, nothing adopted.
  fs::path other = tmp / "other";
  write_text(other / ".velk.json", "{not json");
  EXPECT_TRUE(call(app, "vault_load", {{"dir", other.string()}}).value["prefs"].is_null());
  EXPECT_FALSE(fs::exists(other / ".velk.json"));
  EXPECT_EQ(velk::vault::load_prefs(app).count(other.string()), 0u);

  // A folder of that name is left alone.
  fs::path third = tmp / "third";
  fs::create_directories(third / ".velk.json");
  EXPECT_TRUE(call(app, "vault_load", {{"dir", third.string()}}).value["prefs"].is_null());
  EXPECT_TRUE(fs::is_directory(third / ".velk.json"));
}

TEST_F(VaultPrefs, RememberAndRecallTheLastWorkspace) {
  fs::path ws = tmp / "ws";
  fs::create_directories(ws);
  EXPECT_TRUE(call(app, "vault_recall", json::object()).value.is_null());  // nothing remembered yet

  ASSERT_TRUE(call(app, "vault_remember", {{"dir", ws.string()}}).ok);
  // The path is written as it is, with no newline, and `vault.txt` is the only file created.
  EXPECT_EQ(read_text(vault_txt()), ws.string());
  EXPECT_EQ(config_files(), std::vector<std::string>{"vault.txt"});
  EXPECT_EQ(call(app, "vault_recall", json::object()).value, ws.string());

  // Each case writes `vault.txt` by hand. Surrounding whitespace, including CRLF and an
  // ideographic space, is trimmed. Empty text, text that is all whitespace, a path that does not
  // exist, a regular file and bytes that are not valid UTF-8 all recall null.
  struct Case {
    std::string text;
    bool recalled;
  };
  write_text(tmp / "a-file", "x");
  const Case cases[] = {
      {ws.string() + "\r\n", true},        {"\u3000 " + ws.string() + " \t", true}, {"", false},     {"  \n", false},
      {(tmp / "deleted").string(), false}, {(tmp / "a-file").string(), false},      {"\xFF", false},
  };
  for (const Case& c : cases) {
    write_text(vault_txt(), c.text);
    auto r = call(app, "vault_recall", json::object());
    ASSERT_TRUE(r.ok);
    if (c.recalled)
      EXPECT_EQ(r.value, ws.string()) << c.text;
    else
      EXPECT_TRUE(r.value.is_null()) << c.text;
  }
}

}  // namespace
