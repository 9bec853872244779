// Drafts that another program replaces while the workspace reads or writes them: the text, the
// time and the stamp of an answer all belong to one file, and a replacement that keeps the time
// still shows in the stamp.
#include <gtest/gtest.h>

#include "vault/drafts.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using velk::test::read_text;
using velk::test::set_mtime_ms;
using velk::test::stamp_of;
using velk::test::write_text;

namespace {

constexpr std::int64_t kT = 1700000000123, kLater = 1700000099000;

class VaultReplaced : public velk::test::WorkspaceTest {
 public:
  // What a sync tool or an editor saving through a temporary file does: a new file renamed over
  // the name, carrying a time of its own.
  void replace_outside(const std::string& name, const std::string& text, std::int64_t ms) {
    write_text(ws / ".incoming", text);
    set_mtime_ms(ws / ".incoming", ms);
    fs::rename(ws / ".incoming", ws / name);
  }
};

TEST_F(VaultReplaced, ADraftReadIsTheTextTimeAndStampOfTheFileItRead) {
  write_text(ws / "a.md", "first copy");
  set_mtime_ms(ws / "a.md", kT);
  const std::string first = stamp_of(ws / "a.md");
  auto d = velk::vault::draft_read(dir, "a.md", [&] { replace_outside("a.md", "second copy", kLater); });
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->content, "first copy");
  EXPECT_EQ(d->updated_at, double(kT)) << "the time of the copy whose text it is";
  EXPECT_EQ(d->stamp, first);
  EXPECT_NE(stamp_of(ws / "a.md"), first);
}

TEST_F(VaultReplaced, ASaveAnswersWithTheTimeAndStampOfItsOwnFile) {
  write_text(ws / "a.md", "disk");
  set_mtime_ms(ws / "a.md", kT);
  double own_time = 0;
  std::string own_stamp;
  auto r = velk::vault::draft_write(dir, "a.md", "mine", kT, std::nullopt, std::nullopt, [&] {
    own_time = double(velk::test::mtime_ms(ws / "a.md"));
    own_stamp = stamp_of(ws / "a.md");
    replace_outside("a.md", "theirs", kLater);
  });
  ASSERT_TRUE(r) << r.error();
  ASSERT_FALSE(r->conflict);
  EXPECT_EQ(r->updated_at, own_time) << "not the time of the file that took the name after the save";
  EXPECT_EQ(r->stamp, own_stamp);
  // So the next save, on that answer, meets the other program's file as a conflict.
  auto next = velk::vault::draft_write(dir, "a.md", "mine 2", r->updated_at, r->stamp);
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(next->conflict);
  EXPECT_EQ(next->disk_content, "theirs");
  EXPECT_EQ(read_text(ws / "a.md"), "theirs");
}

// Each change leaves the time as it was; the stamp tells the file changed all the same.
TEST_F(VaultReplaced, AChangeThatKeepsTheTimeChangesTheStamp) {
  struct Case {
    const char* what;
    std::function<void(VaultReplaced&)> change;
    bool shows_on_windows;  // Windows keeps no change time: an in-place rewrite of equal size hides
  };
  const Case cases[] = {
      {"another file moved over it",
       [](VaultReplaced& t) {
         write_text(t.ws / "a.md", "a text");  // of the same size: its identity tells it apart
         set_mtime_ms(t.ws / "a.md", kT);
         fs::rename(t.ws / "a.md", t.ws / "b.md");
       },
       true},
      {"rewritten in place with another size", [](VaultReplaced& t) { write_text(t.ws / "b.md", "longer text now"); },
       true},
      {"rewritten in place with the same size", [](VaultReplaced& t) { write_text(t.ws / "b.md", "B TEXT"); }, false},
  };
  for (const Case& c : cases) {
    write_text(ws / "b.md", "b text");
    set_mtime_ms(ws / "b.md", kT);
    auto before = velk::vault::draft_read(dir, "b.md");
    ASSERT_TRUE(before) << before.error();
    c.change(*this);
    set_mtime_ms(ws / "b.md", kT);  // as cp -p, rsync -t or touch -r leave it
#ifdef _WIN32
    if (!c.shows_on_windows) continue;
#endif
    auto tree = velk::test::call(app, "vault_tree", json{{"dir", dir}, {"path", "b.md"}});
    ASSERT_TRUE(tree.ok) << tree.error;
    EXPECT_EQ(tree.value[0]["updatedAt"], double(kT)) << c.what;
    EXPECT_NE(tree.value[0]["stamp"], *before->stamp) << c.what;

    // A save on the draft as it was read is a conflict; the same call without a stamp, as an
    // older page makes it, goes by the time alone.
    const std::string disk = read_text(ws / "b.md");
    auto save = velk::test::call(
        app, "draft_write",
        json{{"dir", dir}, {"id", "b.md"}, {"content", "mine"}, {"baseUpdatedAt", kT}, {"baseStamp", *before->stamp}});
    ASSERT_TRUE(save.ok) << save.error;
    EXPECT_EQ(save.value["status"], "conflict") << c.what;
    EXPECT_EQ(save.value["diskContent"], disk) << c.what;
    EXPECT_EQ(save.value["diskStamp"], stamp_of(ws / "b.md")) << c.what;
    EXPECT_EQ(read_text(ws / "b.md"), disk) << c.what;
  }
}

// What sync clients, backups and tools that touch every file do to a draft without changing its
// text or its time: its change time moves, so its stamp does, yet a save based on that text is no
// conflict. Another text in its place, of the same size and time, still is, and so is the same
// text under another time.
TEST_F(VaultReplaced, AnotherTextOrTimeIsAConflictNotMetadataThatMoved) {
  struct Case {
    const char* what;
    std::function<void(VaultReplaced&)> change;
    bool other_text;
    bool other_time = false;
  };
  const Case cases[] = {
#ifndef _WIN32
      {"its permissions changed",
       [](VaultReplaced& t) { fs::permissions(t.ws / "b.md", fs::perms::owner_read | fs::perms::owner_write); }, false},
      {"an extended attribute set", [](VaultReplaced& t) { velk::test::set_xattr(t.ws / "b.md", "user.sync", "1"); },
       false},
#endif
      {"a second hard link made", [](VaultReplaced& t) { fs::create_hard_link(t.ws / "b.md", t.tmp / "backup.md"); },
       false},
      {"its times set to the ones it had", [](VaultReplaced& t) { set_mtime_ms(t.ws / "b.md", kT); }, false},
      {"another text of the same size and time renamed over it",
       [](VaultReplaced& t) { t.replace_outside("b.md", "B TEXT", kT); }, true},
#ifndef _WIN32  // Windows keeps no change time: this one hides there
      {"rewritten in place with the same size, its times put back",
       [](VaultReplaced& t) {
         write_text(t.ws / "b.md", "B TEXT");
         set_mtime_ms(t.ws / "b.md", kT);
       },
       true},
#endif
      {"touched", [](VaultReplaced& t) { set_mtime_ms(t.ws / "b.md", kLater); }, false, true},
      {"an identical copy with another time renamed over it",
       [](VaultReplaced& t) { t.replace_outside("b.md", "b text", kLater); }, false, true},
  };
  for (const Case& c : cases) {
    const bool conflict = c.other_text || c.other_time;
    fs::remove(tmp / "backup.md");
    write_text(ws / "b.md", "b text");
    fs::permissions(ws / "b.md", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    set_mtime_ms(ws / "b.md", kT);
    auto before = run("draft_read", {{"id", "b.md"}});
    ASSERT_TRUE(before.ok) << before.error;
    c.change(*this);
    ASSERT_EQ(velk::test::mtime_ms(ws / "b.md"), c.other_time ? kLater : kT) << c.what;
#ifndef _WIN32
    ASSERT_NE(stamp_of(ws / "b.md"), before.value["stamp"]) << c.what << ": the case moves the stamp";
#endif
    const std::string disk = read_text(ws / "b.md");
    json save{{"id", "b.md"}, {"content", "mine"}, {"baseUpdatedAt", kT}, {"baseStamp", before.value["stamp"]}};

    if (conflict) {
      // An older page, without the digest, gets the conflict all the same.
      auto older = run("draft_write", save);
      ASSERT_TRUE(older.ok) << older.error;
      EXPECT_EQ(older.value["status"], "conflict") << c.what;
    }
    save["baseDigest"] = before.value["digest"];
    auto r = run("draft_write", save);
    ASSERT_TRUE(r.ok) << r.error;
    if (conflict) {
      EXPECT_EQ(r.value["status"], "conflict") << c.what;
      EXPECT_EQ(r.value["diskContent"], disk) << c.what;
      EXPECT_EQ(r.value["diskDigest"] != before.value["digest"], c.other_text) << c.what;
      EXPECT_EQ(read_text(ws / "b.md"), disk) << c.what;
    } else {
      EXPECT_EQ(r.value["status"], "ok") << c.what;
      EXPECT_EQ(read_text(ws / "b.md"), "mine") << c.what;
      EXPECT_EQ(r.value["stamp"], stamp_of(ws / "b.md")) << c.what;
      auto again = run("draft_read", {{"id", "b.md"}});
      ASSERT_TRUE(again.ok) << again.error;
      EXPECT_EQ(r.value["digest"], again.value["digest"]) << c.what << ": the answer's digest is the written text's";
    }
  }
}

TEST_F(VaultReplaced, WhatIsOnlyReadKeepsItsStampAndEveryAnswerGivesTheListingsOne) {
  write_text(ws / "a.md", "text");
  const std::string listed = stamp_of(ws / "a.md");
  auto read = velk::test::call(app, "draft_read", json{{"dir", dir}, {"id", "a.md"}});
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value["stamp"], listed);
  EXPECT_EQ(stamp_of(ws / "a.md"), listed) << "reading moves nothing";

  auto save = velk::test::call(app, "draft_write",
                               json{{"dir", dir},
                                    {"id", "a.md"},
                                    {"content", "new"},
                                    {"baseUpdatedAt", read.value["updatedAt"]},
                                    {"baseStamp", listed}});
  ASSERT_TRUE(save.ok) << save.error;
  ASSERT_EQ(save.value["status"], "ok");
  EXPECT_EQ(save.value["stamp"], stamp_of(ws / "a.md")) << "the echo of a save is no change";

  auto made =
      velk::test::call(app, "draft_create", json{{"dir", dir}, {"parent", ""}, {"name", "n"}, {"content", "c"}});
  ASSERT_TRUE(made.ok) << made.error;
  EXPECT_EQ(made.value["stamp"], stamp_of(ws / "n.md"));

  auto load = velk::test::call(app, "vault_load", json{{"dir", dir}});
  ASSERT_TRUE(load.ok) << load.error;
  for (const auto& d : load.value["drafts"])
    EXPECT_EQ(d["stamp"], stamp_of(ws / d["id"].get<std::string>())) << d["id"];
  for (const auto& e : load.value["tree"])
    EXPECT_EQ(e["stamp"], stamp_of(ws / e["path"].get<std::string>())) << e["path"];

  fs::create_directories(ws / "folder");
  auto tree = velk::test::call(app, "vault_tree", json{{"dir", dir}, {"path", "folder"}});
  ASSERT_TRUE(tree.ok) << tree.error;
  EXPECT_FALSE(tree.value[0].contains("stamp")) << "a folder has none";
}

}  // namespace
