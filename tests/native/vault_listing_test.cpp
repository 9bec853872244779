/*
 * Checks the workspace listing from outside: the order, depth cut and skipped names of walk_tree,
 * the JSON records that vault_tree and vault_load return through the app, and the time and text
 * readers behind them. Each VaultListing test gets an isolated user, a fresh temporary folder with
 * an empty ws inside it, and an initialised app. Tests build files on disk first and set
 * modification times where order depends on them. They then compare names, keys, texts or error
 * strings exactly.
 */
#include <gtest/gtest.h>

#include "lib/unicode_text.hpp"
#include "vault/listing.hpp"
#include "vault/paths.hpp"
#include "os_test_support.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using namespace velk::vault;
using velk::test::set_mtime_ms;
using velk::test::write_text;

namespace {

// Keeps only each entry's name, in the order walk_tree returned, so a test can compare a whole
// ordering at once.
std::vector<std::string> names(const std::vector<TreeEntry>& list) {
  std::vector<std::string> out;
  for (const TreeEntry& e : list) out.push_back(e.name);
  return out;
}

class VaultListing : public ::testing::Test {
 protected:
  velk::test::IsolatedUser user;
  velk::test::TempDir tmp;
  // ws is built from tmp, which works only because members are constructed in declaration order
  // and tmp comes first.
  fs::path ws = tmp / "ws";
  velk::App app;
  // Runs before each test body, so every test starts with an initialised app and an empty
  // workspace folder that already exists.
  void SetUp() override {
    velk::test::init_app(app);
    fs::create_directories(ws);
  }
  // A failed vault_load marks the test failed but still returns the value, so the later checks see
  // whatever came back.
  ordered_json load() {
    auto r = velk::test::call(app, "vault_load", json{{"dir", ws.string()}});
    EXPECT_TRUE(r.ok) << r.error;
    return r.value;
  }
};

TEST_F(VaultListing, EmptyWorkspaceLoadsAsEmptyRecord) {
  // The dump is compared as text, so this also fixes the key order of the record and the null
  // prefs of a workspace that holds nothing.
  EXPECT_EQ(load().dump(), R"({"drafts":[],"images":{},"prefs":null,"tree":[]})");
}

TEST_F(VaultListing, TreeOrderIsFoldersFirstThenLowerCasedBytes) {
  for (const char* f : {"b.md", "A.md", "Z.md", "a.md.txt", "ab", "abc", "É.md", "f.md"})
    write_text(ws / velk::test::from_utf8(f), "x");
  fs::create_directories(ws / "c");
  fs::create_directories(ws / "a");
  fs::create_directories(ws / "B");
  auto tree = walk_tree(ws, "", 0);
  // Folders a, B and c come before every file, and each group sorts by lower-cased bytes. A.md
  // comes before a.md.txt because it is a prefix of it, and a.md.txt comes before ab because '.'
  // is below 'b'. Z.md sorts as z.md, after f.md. É.md comes last because its first UTF-8 byte is
  // above every ASCII byte and is not lowered.
  EXPECT_EQ(names(tree),
            (std::vector<std::string>{"a", "B", "c", "A.md", "a.md.txt", "ab", "abc", "b.md", "f.md", "Z.md", "É.md"}));
}

// A.md and a.MD lower-case to the same text, so the expected order is whatever directory_iterator
// yields: the sort must keep the listing order for ties. On a case-insensitive file system the
// second write goes into the first file, and both lists hold one name.
TEST_F(VaultListing, NamesEqualOnceLowerCasedKeepTheListingOrder) {
  write_text(ws / "A.md", "1");
  write_text(ws / "a.MD", "2");
  std::vector<std::string> listed;
  for (auto& e : fs::directory_iterator(ws)) listed.push_back(e.path().filename().string());
  EXPECT_EQ(names(walk_tree(ws, "", 0)), listed);
}

TEST_F(VaultListing, EntriesCarryTheirRecordFieldsInOrder) {
  write_text(ws / "notes" / "a.md", "hello");
  set_mtime_ms(ws / "notes" / "a.md", 1700000000123);
  auto r = velk::test::call(app, "vault_tree", json{{"dir", ws.string()}});
  ASSERT_TRUE(r.ok) << r.error;
  const ordered_json& notes = r.value.at(0);
  std::vector<std::string> keys;
  for (auto& [k, v] : notes.items()) keys.push_back(k);
  // ordered_json keeps insertion order, so this fixes the record's field order and not just which
  // fields are present.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "path", "isDir", "size", "updatedAt", "children"}));
  EXPECT_EQ(notes["isDir"], true);
  const ordered_json& a = notes["children"].at(0);
  EXPECT_EQ(a["path"], "notes/a.md");
  EXPECT_EQ(a["size"], 5);
  // size is the byte count of "hello", 5. updatedAt is a double holding the milliseconds exactly.
  // A file's children is null, not an empty array.
  EXPECT_EQ(a["updatedAt"], 1700000000123.0);
  EXPECT_TRUE(a["children"].is_null());
}

TEST_F(VaultListing, DepthStopsBelowTheTwelfthLevel) {
  fs::path p = ws;
  for (int level = 1; level <= 14; ++level) p /= "l" + std::to_string(level);
  fs::create_directories(p);
  write_text(p / "deep.md", "x");

  // Walks down the single-folder chain level by level, with the pointer always aimed at the
  // current level's list.
  const std::vector<TreeEntry>* list = nullptr;
  auto tree = walk_tree(ws, "", 0);
  list = &tree;
  for (int level = 1; level <= 12; ++level) {
    ASSERT_EQ(list->size(), 1u) << level;
    ASSERT_TRUE(list->front().children.has_value());
    list = &*list->front().children;
  }
  // After twelve levels, l13 is still listed as a folder, but its children are present and empty,
  // so l14 and deep.md never appear.
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().name, "l13");
  ASSERT_TRUE(list->front().children.has_value());
  EXPECT_TRUE(list->front().children->empty());
}

// A path given to vault_tree lists that entry alone, exactly as it sits in the whole listing; what
// the whole listing would not hold lists as nothing, and a path out of the workspace is refused.
TEST_F(VaultListing, TreeOfOnePathIsThatEntryAsTheWholeListingHasIt) {
  write_text(ws / "notes" / "b.md", "bb");
  write_text(ws / "notes" / "A.md", "a");
  write_text(ws / "notes" / "sub" / "c.md", "c");
  write_text(ws / "notes" / ".git" / "x.md", "x");
  write_text(ws / "top.md", "top");
  fs::path deep = ws;
  for (int level = 1; level <= 14; ++level) deep /= "l" + std::to_string(level);
  write_text(deep / "deep.md", "x");
  auto whole = velk::test::call(app, "vault_tree", json{{"dir", ws.string()}});
  ASSERT_TRUE(whole.ok) << whole.error;
  auto at = [&](const std::string& path) {
    auto r = velk::test::call(app, "vault_tree", json{{"dir", ws.string()}, {"path", path}});
    EXPECT_TRUE(r.ok) << path << ": " << r.error;
    return r.value;
  };
  // Index 1 because folders sort first at the top: l1, then notes, then top.md at index 2.
  const ordered_json& notes = whole.value.at(1);
  ASSERT_EQ(notes["name"], "notes");
  EXPECT_EQ(at("notes"), ordered_json::array({notes}));
  // notes lists sub first and .git not at all, so c.md is the only child of child 0.
  EXPECT_EQ(at("notes/sub/c.md"), ordered_json::array({notes["children"][0]["children"][0]}));
  EXPECT_EQ(at("top.md"), ordered_json::array({whole.value.at(2)}));
  std::string level13 = "l1";
  for (int level = 2; level <= 13; ++level) level13 += "/l" + std::to_string(level);
  const std::string level14 = level13 + "/l14";
  // Asking for l13 directly gives the same empty children as the whole listing, even though the
  // requested path is shallower.
  EXPECT_EQ(at(level13).at(0)["children"], ordered_json::array()) << "listed like the 13th level";
  // A missing file, a file under an ignored folder, a level below the cut and a path under a file
  // each give an empty array, not an error.
  for (const std::string& none :
       {std::string("gone.md"), std::string("notes/.git/x.md"), level14, std::string("top.md/x")})
    EXPECT_EQ(at(none), ordered_json::array()) << none;
  // A null path behaves exactly like no path and gives the whole listing.
  EXPECT_EQ(velk::test::call(app, "vault_tree", json{{"dir", ws.string()}, {"path", nullptr}}).value, whole.value);
  // Unlike the missing paths above, a path leading out through ".." is an error.
  auto out = velk::test::call(app, "vault_tree", json{{"dir", ws.string()}, {"path", "../ws2"}});
  EXPECT_FALSE(out.ok);
}

TEST_F(VaultListing, IgnoredAndNonUtf8NamesAreLeftOutEverywhere) {
  write_text(ws / ".git" / "config", "x");
  write_text(ws / "sub" / "node_modules" / "m.md", "x");
  write_text(ws / "sub" / ".DS_Store", "x");
  write_text(ws / "sub" / "Thumbs.db", "x");
  write_text(ws / "desktop.ini", "x");
  write_text(ws / "sub" / "keep.md", "x");
#ifdef _WIN32
  // Names are UTF-16 there: what has no UTF-8 form is an unpaired surrogate.
  const fs::path bad = ws / std::wstring(L"bad\xD800name.md");
#else
  // A lone 0xFF byte is never valid UTF-8, so the name has no text to report and is left out.
  const fs::path bad = ws / "bad\xFFname.md";
#endif
  write_text(bad, "x");
  auto tree = walk_tree(ws, "", 0);
  // The ignored names are dropped at every depth: once those inside sub are gone, only keep.md
  // remains there.
  EXPECT_EQ(names(tree), std::vector<std::string>{"sub"});
  EXPECT_EQ(names(*tree[0].children), std::vector<std::string>{"keep.md"});
}

TEST_F(VaultListing, LoadReadsDraftsAndImagesAndSkipsWhatItCannotRead) {
  write_text(ws / "crlf.md", "\xEF\xBB\xBFline1\r\nline2\r\nlone\rcr");
  write_text(ws / "plain.txt", "t");
  write_text(ws / "notes" / "Deep.Markdown", "d");
  // A lone 0xE9 byte is not valid UTF-8, so this file is not loaded as a draft, but it stays in
  // the tree.
  write_text(ws / "latin1.md", "caf\xE9");
  write_text(ws / "images" / "x.PNG", "\x89PNG");
  write_text(ws / "b.svg", "<svg/>");
  write_text(ws / "x.tiff", "II*");
  write_text(ws / "other.bin", "zz");
  VELK_NEEDS_SYMLINKS();
  fs::create_symlink(ws / "nowhere.md", ws / "broken.md");
  // crlf.md is newest at 3000, and the other two drafts tie at 2000, which exercises the tie rule.
  set_mtime_ms(ws / "crlf.md", 3000);
  set_mtime_ms(ws / "plain.txt", 2000);
  set_mtime_ms(ws / "notes" / "Deep.Markdown", 2000);

  ordered_json v = load();
  std::vector<std::string> ids;
  for (auto& d : v["drafts"]) ids.push_back(d["id"]);
  // Newest first; equal times keep the tree's depth-first order (folders come first).
  EXPECT_EQ(ids, (std::vector<std::string>{"crlf.md", "notes/Deep.Markdown", "plain.txt"}));
  // The leading byte-order mark is dropped and each CR LF pair becomes LF, but the lone CR stays.
  EXPECT_EQ(v["drafts"][0]["content"], "line1\nline2\nlone\rcr");
  EXPECT_EQ(v["drafts"][0]["name"], "crlf");
  EXPECT_EQ(v["drafts"][1]["name"], "Deep");
  EXPECT_EQ(velk::test::read_text(ws / "crlf.md"), "\xEF\xBB\xBFline1\r\nline2\r\nlone\rcr");  // left as it was

  // Images map their relative path to a data URI whose type follows the extension regardless of
  // case. The .tiff file and other.bin are absent.
  EXPECT_EQ(v["images"].dump(),
            R"({"b.svg":"data:image/svg+xml;base64,PHN2Zy8+","images/x.PNG":"data:image/png;base64,iVBORw=="})");

  // The unreadable draft, the broken link and the other kinds are still in the tree.
  auto broken = std::find_if(v["tree"].begin(), v["tree"].end(), [](auto& e) { return e["name"] == "broken.md"; });
  ASSERT_NE(broken, v["tree"].end());
  // The broken link cannot be followed, so it reports size 0, time 0 and not a folder.
  EXPECT_EQ((*broken)["size"], 0);
  EXPECT_EQ((*broken)["updatedAt"], 0.0);
  EXPECT_EQ((*broken)["isDir"], false);
  for (const char* n : {"latin1.md", "x.tiff", "other.bin"})
    EXPECT_NE(std::find_if(v["tree"].begin(), v["tree"].end(), [&](auto& e) { return e["name"] == n; }),
              v["tree"].end())
        << n;
}

TEST_F(VaultListing, DraftsWithoutATimeComeLast) {
  write_text(ws / "a.md", "a");
  write_text(ws / "b.md", "b");
  set_mtime_ms(ws / "a.md", -5000);  // before 1970: its time reads as 0
  set_mtime_ms(ws / "b.md", 10);
  ordered_json v = load();
  // A zero time sorts after any positive one, so b.md at 10 ms comes first.
  EXPECT_EQ(v["drafts"][0]["id"], "b.md");
  EXPECT_EQ(v["drafts"][1]["id"], "a.md");
  EXPECT_EQ(v["drafts"][1]["updatedAt"], 0.0);
}

TEST_F(VaultListing, FolderLinkLeadingOutIsListedAndLoadedLikeAFolder) {
  write_text(tmp / "outside" / "o.md", "outside text");
  VELK_NEEDS_SYMLINKS();
  fs::create_symlink(tmp / "outside", ws / "linked");
  ordered_json v = load();
  // The link is the only top-level entry and is walked like a folder even though its target lies
  // outside ws. Its file's id goes through the link's name.
  EXPECT_EQ(v["tree"][0]["name"], "linked");
  EXPECT_EQ(v["tree"][0]["isDir"], true);
  EXPECT_EQ(v["drafts"][0]["id"], "linked/o.md");
}

// vault_tree on a missing folder fails with a fixed text. vault_load instead creates the whole
// nested path and returns an empty tree.
TEST_F(VaultListing, MissingOrWrongWorkspaceFolder) {
  fs::path fresh = tmp / "new" / "nested";
  auto t = velk::test::call(app, "vault_tree", json{{"dir", fresh.string()}});
  EXPECT_EQ(t.error, "工作区目录不存在");
  auto l = velk::test::call(app, "vault_load", json{{"dir", fresh.string()}});
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_EQ(l.value["tree"], ordered_json::array());

  // When the path is a file, both calls fail: vault_tree with the same missing-folder text, and
  // vault_load with its creation prefix followed by the system error number.
  write_text(tmp / "file", "x");
  auto tf = velk::test::call(app, "vault_tree", json{{"dir", (tmp / "file").string()}});
  EXPECT_EQ(tf.error, "工作区目录不存在");
  auto lf = velk::test::call(app, "vault_load", json{{"dir", (tmp / "file").string()}});
  ASSERT_FALSE(lf.ok);
  EXPECT_TRUE(lf.error.starts_with("建不了工作区目录：")) << lf.error;
  EXPECT_TRUE(lf.error.find("(os error ") != std::string::npos) << lf.error;
}

TEST_F(VaultListing, TimesAreWholeMillisecondsAndFailWithTheirTexts) {
  write_text(ws / "t.md", "x");
  set_mtime_ms(ws / "t.md", 1001);
#ifndef _WIN32
  // UTIME_OMIT leaves the access time alone, and the modification time becomes 1 s plus 999999999
  // ns. That reads as 1999 ms, not 2000, because the fraction is cut, not rounded.
  timespec times[2] = {{0, UTIME_OMIT}, {1, 999999999}};
  ::utimensat(AT_FDCWD, (ws / "t.md").c_str(), times, 0);
  EXPECT_EQ(file_mtime_ms(ws / "t.md").value(), 1999.0);  // sub-millisecond part dropped
#endif

  // One millisecond before the epoch makes file_mtime_ms return an error instead of a time.
  set_mtime_ms(ws / "t.md", -1);
  auto before_epoch = file_mtime_ms(ws / "t.md");
  ASSERT_FALSE(before_epoch.has_value()) << *before_epoch;
  EXPECT_EQ(before_epoch.error(), "second time provided was later than self");
  auto missing = file_mtime_ms(ws / "none.md");
  ASSERT_FALSE(missing.has_value()) << *missing;
  EXPECT_EQ(missing.error(), "读不到文件时间：" + velk::test::os_text(velk::test::kNoSuchFile));
}

TEST_F(VaultListing, NormalizedTextReadsAndItsFaults) {
  struct Case {
    std::string disk, text;
  };
  // A CR LF becomes LF. A mark alone reads as empty text. A double CR keeps one CR before the LF.
  // Of two marks, only the first is dropped.
  const Case cases[] = {
      {"a\r\nb", "a\nb"}, {"\xEF\xBB\xBF", ""},
      {"\xEF\xBB", ""},  // half a mark is no UTF-8: refused below
      {"\r\r\n", "\r\n"}, {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
  };
  for (const Case& c : cases) {
    write_text(ws / "n.md", c.disk);
    auto r = read_normalized_text(ws / "n.md");
    // Cases whose disk bytes are not UTF-8 check the decoding error instead of a text.
    if (!velk::is_valid_utf8(c.disk)) {
      EXPECT_EQ(r.error(), "stream did not contain valid UTF-8");
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, c.text);
  }
  // A missing path and a folder fail with the system's own texts for those errors.
  EXPECT_EQ(read_normalized_text(ws / "none.md").error(), velk::test::os_text(velk::test::kNoSuchFile));
  EXPECT_EQ(read_normalized_text(ws).error(), velk::test::os_text(velk::test::kIsADirectory));
}

}  // namespace
