/*
 * Runs the vault commands through the app against a temporary workspace and checks both their
 * answers and what they leave on disk. `ws` is the workspace, `tmp` the folder around it and `dir`
 * the workspace text the commands take. Most tests use `run`; the tests that must choose the
 * workspace argument themselves use `call` with an explicit `dir`. The cases cover draft conflict
 * checks, keeping line ends and byte-order marks, replacing files whole, naming and numbering new
 * entries, renames and moves, deletes through links, refusing NULs and relative workspaces, strict
 * image decoding and the file-manager reveal with its fallback. After most changes, a `listing` of
 * the folder proves that no temporary file was left behind.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "vault/drafts.hpp"
#include "vault/entries.hpp"
#include "vault/images.hpp"
#include "os_test_support.hpp"
#include "vault_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using velk::test::call;
using velk::test::from_utf8;
using velk::test::os_text;
using velk::test::read_text;
using velk::test::set_mtime_ms;
using velk::test::write_text;

namespace {

// Adds a folder listing to the shared workspace fixture for the leftover-file checks.
class VaultCommands : public velk::test::WorkspaceTest {
 protected:
  // Everything in the folder, to show that nothing else (a temporary file, say) was left.
  std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(folder)) out.push_back(velk::test::utf8(e.path().filename()));
    // Sorted so that expected lists can be written in a fixed order, whatever order the directory
    // yields.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// A modification time in milliseconds whose last digits are not zero, so any loss of the
// millisecond part would show in the comparisons.
constexpr std::int64_t kT = 1700000000123;

TEST_F(VaultCommands, DraftWriteConflictsOnlyBeyondOneMillisecond) {
  // The first half of the SHA-512 of "disk\ntext".
  constexpr const char* kDiskTextDigest = "b79b50c88a4dc279bde35dafb133f5ca5b1008e97f80e5dc7009c2362c5fed30";
  struct Case {
    double base;
    bool conflict;
  };
  // The rule traced: a base within 1 ms of the disk time, either side, is no conflict. A base of
  // kT + 1.5 is 1.5 ms off, so the difference is compared exactly, not rounded.
  const Case cases[] = {{kT, false},    {kT + 1, false}, {kT - 1, false},
                        {kT + 2, true}, {kT - 2, true},  {kT + 1.5, true}};
  for (const Case& c : cases) {
    // Rewritten for every case because a case without a conflict replaces the text and moves the
    // file's time.
    write_text(ws / "a.md", "disk\r\ntext");
    set_mtime_ms(ws / "a.md", kT);
    auto r = run("draft_write", {{"id", "a.md"}, {"content", "new"}, {"baseUpdatedAt", c.base}});
    ASSERT_TRUE(r.ok) << r.error;
    if (c.conflict) {
      // Compared as dumped ordered JSON, so both the field order and the values must match.
      EXPECT_EQ(r.value.dump(), ordered_json({{"status", "conflict"},
                                              {"diskContent", "disk\ntext"},
                                              {"diskUpdatedAt", double(kT)},
                                              {"diskStamp", velk::test::stamp_of(ws / "a.md")},
                                              // of the text as read: LF line ends, no mark
                                              {"diskDigest", kDiskTextDigest}})
                                    .dump())
          << c.base;
      // A conflict writes nothing: the CRLF text on disk stays as it was.
      EXPECT_EQ(read_text(ws / "a.md"), "disk\r\ntext");
    } else {
      EXPECT_EQ(r.value["status"], "ok") << c.base;
      // The answered time is the written file's new modification time, which the client keeps as
      // its next base.
      EXPECT_EQ(r.value["updatedAt"], double(velk::test::mtime_ms(ws / "a.md")));
      EXPECT_EQ(r.value["stamp"], velk::test::stamp_of(ws / "a.md")) << "the listing's stamp of the written file";
      EXPECT_EQ(read_text(ws / "a.md"), "new");
    }
  }
}

TEST_F(VaultCommands, DraftWriteKeepsLineEndsAndMarkOfTheFileOnDisk) {
  struct Case {
    const char* disk;  // null: no file yet
    const char* sent;
    const char* stored;
  };
  // Traced: a BOM with CRLF gives back both. CRLF alone is kept. A BOM with no line break keeps
  // the BOM and LF. A lone CR is not a CRLF, so LF stays. Text that is not UTF-8 counts as empty,
  // so it gives neither. A new file keeps the text as sent.
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "a\r\nb",
       "x\ny\n",
       "\xEF\xBB\xBF"
       "x\r\ny\r\n"},
      {"a\r\nb", "x\ny", "x\r\ny"},
      {"\xEF\xBB\xBF"
       "ab",
       "x\ny",
       "\xEF\xBB\xBF"
       "x\ny"},
      {"a\nb", "x\ny", "x\ny"},
      {"lone\rcr", "x\ny", "x\ny"},
      {"caf\xE9\r\n", "x\ny", "x\ny"},  // not UTF-8: taken as empty
      {nullptr, "x\ny", "x\ny"},
  };
  for (const Case& c : cases) {
    fs::remove(ws / "d.md");
    // With no file on disk the base is 0, and the write still succeeds.
    double base = 0;
    if (c.disk) {
      write_text(ws / "d.md", c.disk);
      base = double(velk::test::mtime_ms(ws / "d.md"));
    }
    auto r = run("draft_write", {{"id", "d.md"}, {"content", c.sent}, {"baseUpdatedAt", base}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["status"], "ok");
    EXPECT_EQ(read_text(ws / "d.md"), c.stored) << (c.disk ? c.disk : "(new)");
  }
  // All seven writes leave only the one file, so no temporary file survives a replacement.
  EXPECT_EQ(listing(ws), std::vector<std::string>{"d.md"});
}

TEST_F(VaultCommands, DraftWriteReplacesTheFileWholeKeepingModeAndLinks) {
  write_text(ws / "private.md", "old");
#ifdef _WIN32
  // Windows keeps no permission bits in the file; its attributes are what a replacement keeps.
  SetFileAttributesW((ws / "private.md").c_str(), FILE_ATTRIBUTE_HIDDEN);
#else
  // Owner read and write only, so the check below can show that the replacement did not widen the
  // mode.
  fs::permissions(ws / "private.md", fs::perms::owner_read | fs::perms::owner_write);
#endif
  auto r = run("draft_write",
               {{"id", "private.md"}, {"content", "new"}, {"baseUpdatedAt", velk::test::mtime_ms(ws / "private.md")}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(read_text(ws / "private.md"), "new");
#ifdef _WIN32
  EXPECT_TRUE(GetFileAttributesW((ws / "private.md").c_str()) & FILE_ATTRIBUTE_HIDDEN);
#else
  EXPECT_EQ(fs::status(ws / "private.md").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif

  // A draft that is a link: the text lands in the file it leads to, and the link stays a link.
  write_text(ws / "real" / "target.md", "a\r\nb");
  VELK_NEEDS_SYMLINKS();
  // The link target is relative, so it resolves from the link's folder, the workspace root.
  fs::create_symlink("real/target.md", ws / "alias.md");
  r = run("draft_write",
          {{"id", "alias.md"}, {"content", "x\ny"}, {"baseUpdatedAt", velk::test::mtime_ms(ws / "alias.md")}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(fs::is_symlink(ws / "alias.md"));
  // The CRLF line ends of the target are applied to the LF text that was sent, so line ends follow
  // the file the link leads to.
  EXPECT_EQ(read_text(ws / "real" / "target.md"), "x\r\ny");
  // No temporary file is left in the target's folder.
  EXPECT_EQ(listing(ws / "real"), std::vector<std::string>{"target.md"});
}

TEST_F(VaultCommands, DraftWriteAfterDeletionOnDisk) {
  // A draft deleted on disk is written back with any base: a missing file is not a conflict.
  auto r = run("draft_write", {{"id", "gone.md"}, {"content", "back"}, {"baseUpdatedAt", kT}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["status"], "ok");
  EXPECT_EQ(read_text(ws / "gone.md"), "back");

  // A missing parent folder is an error, and the folder is not created.
  r = run("draft_write", {{"id", "nofolder/x.md"}, {"content", "t"}, {"baseUpdatedAt", 0}});
  EXPECT_EQ(r.error, "写不了 nofolder/x.md：" + os_text(velk::test::kNoSuchFolder));
  EXPECT_FALSE(fs::exists(ws / "nofolder"));
}

TEST_F(VaultCommands, ADraftTheUserCannotWriteIsASaveFailureAndStaysAsItWas) {
  write_text(ws / "ro.md", "old");
  // Read-only for everyone, so the write fails. The expected error text, the old content and a
  // listing without a temporary file all follow.
  fs::permissions(ws / "ro.md", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  auto r =
      run("draft_write", {{"id", "ro.md"}, {"content", "new"}, {"baseUpdatedAt", velk::test::mtime_ms(ws / "ro.md")}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "写不了 ro.md：" + os_text(velk::test::kPermissionDenied));
  EXPECT_EQ(read_text(ws / "ro.md"), "old");
  EXPECT_EQ(listing(ws), std::vector<std::string>{"ro.md"});
}

TEST_F(VaultCommands, TemporaryFilesAreNeverListedAndStaleOnesGoAtTheNextWrite) {
  // Times are taken from the file system's own clock (the workspace's time), so the ten-minute age
  // below is measured against what it records.
  const std::int64_t now = velk::test::mtime_ms(ws);
  write_text(ws / "sub" / "a.md", "a");
  write_text(ws / "sub" / ".a.md.velk-tmp-123", "left by a killed save");
  // 10 * 60 * 1000 = 600000 ms old, enough to count as stale; the .b file keeps its fresh time and
  // must survive.
  set_mtime_ms(ws / "sub" / ".a.md.velk-tmp-123", now - 10 * 60 * 1000);
  write_text(ws / "sub" / ".b.md.velk-tmp-456", "a save still running");
  // A name in another pattern, not the app's own, so the tree lists it and no clean-up touches it.
  write_text(ws / "sub" / ".c.velk-tmp-x1", "not one of ours");
  auto tree = run("vault_tree", json::object());
  ASSERT_TRUE(tree.ok) << tree.error;
  const std::string listed = tree.value.dump();
  EXPECT_EQ(listed.find(".a.md.velk-tmp-123"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(".b.md.velk-tmp-456"), std::string::npos) << listed;
  EXPECT_NE(listed.find(".c.velk-tmp-x1"), std::string::npos) << listed;

  auto r = run("draft_write",
               {{"id", "sub/a.md"}, {"content", "b"}, {"baseUpdatedAt", velk::test::mtime_ms(ws / "sub" / "a.md")}});
  ASSERT_TRUE(r.ok) << r.error;
  // The write in `sub` removes only the stale temporary file; the running save's file and the
  // foreign one stay.
  EXPECT_EQ(listing(ws / "sub"), (std::vector<std::string>{".b.md.velk-tmp-456", ".c.velk-tmp-x1", "a.md"}));
}

TEST_F(VaultCommands, DraftWriteArgumentsAreCheckedBeforeTheHandler) {
  write_text(ws / "a.md", "old");
  set_mtime_ms(ws / "a.md", kT);
  // An integer time is accepted where a floating-point number is expected; a string in the same
  // place is refused with the argument decoder's message.
  auto as_int = run("draft_write", {{"id", "a.md"}, {"content", "new"}, {"baseUpdatedAt", kT}});
  EXPECT_TRUE(as_int.ok) << as_int.error;
  auto as_text = run("draft_write", {{"id", "a.md"}, {"content", "newer"}, {"baseUpdatedAt", "1"}});
  EXPECT_EQ(as_text.error,
            "invalid args `baseUpdatedAt` for command `draft_write`: invalid type: string \"1\", expected f64");
  // This direct call gives no `dir` key, so that required key is the one reported.
  auto missing = call(app, "draft_write", json{{"id", "a.md"}});
  EXPECT_EQ(missing.error,
            "invalid args `dir` for command `draft_write`: command draft_write missing required key dir");
  // "new" shows that only the first write reached the disk.
  EXPECT_EQ(read_text(ws / "a.md"), "new");
}

TEST_F(VaultCommands, DraftReadAnswersTheNormalizedDraft) {
  write_text(ws / "notes" / from_utf8("周报.md"),
             "\xEF\xBB\xBF"
             "a\r\nb");
  set_mtime_ms(ws / "notes" / from_utf8("周报.md"), kT);
  auto r = run("draft_read", {{"id", "notes/周报.md"}});
  ASSERT_TRUE(r.ok) << r.error;
  // The answer has the BOM dropped and CRLF turned into LF, and the name has no `.md`. The
  // timestamp, stamp and digest all describe that normalized text.
  EXPECT_EQ(r.value.dump(),
            ordered_json({{"id", "notes/周报.md"},
                          {"name", "周报"},
                          {"content", "a\nb"},
                          {"updatedAt", double(kT)},
                          {"stamp", velk::test::stamp_of(ws / "notes" / from_utf8("周报.md"))},
                          // the first half of the SHA-512 of "a\nb"
                          {"digest", "377f7c6560b237d3b88f734faf092fe88f4b2067e048277223748881569ce7b2"}})
                .dump());

  write_text(ws / "bin.md", "\xFF");
  // A lone 0xFF byte is not UTF-8, so the read fails with the decoder's message rather than
  // returning partial text.
  EXPECT_EQ(run("draft_read", {{"id", "bin.md"}}).error, "读不了 bin.md：stream did not contain valid UTF-8");
  EXPECT_EQ(run("draft_read", {{"id", "none.md"}}).error, "读不了 none.md：" + os_text(velk::test::kNoSuchFile));
  // A `..` component is refused by name before any file is opened.
  EXPECT_EQ(run("draft_read", {{"id", "../x.md"}}).error, "非法文件名：..");
}

TEST_F(VaultCommands, DraftCreateTakesTheFirstFreeNumberedName) {
  write_text(ws / from_utf8("草稿.md"), "1");
  write_text(ws / from_utf8("草稿 2.md"), "2");
  // `草稿` and `草稿 2` are taken, so the first free number is 3. Unlike `draft_write`, `draft_create`
  // stores the CRLF content unchanged.
  auto r = run("draft_create", {{"parent", ""}, {"name", "草稿"}, {"content", "a\r\nb"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["id"], "草稿 3.md");
  EXPECT_EQ(r.value["name"], "草稿");
  EXPECT_EQ(r.value["content"], "a\r\nb");
  EXPECT_EQ(read_text(ws / from_utf8("草稿 3.md")), "a\r\nb");  // stored unchanged

  // A name made only of spaces and dots falls back to the default name. Missing parent folders are
  // created, two levels here.
  r = run("draft_create", {{"parent", "new/deeper"}, {"name", " ... "}, {"content", "t"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["id"], "new/deeper/未命名.md");
  EXPECT_EQ(read_text(ws / "new" / "deeper" / from_utf8("未命名.md")), "t");

  // `.md` is appended even when the name already ends in it, giving `a.md.md`.
  r = run("draft_create", {{"parent", ""}, {"name", "a.md"}, {"content", ""}});
  EXPECT_EQ(r.value["id"], "a.md.md");
  EXPECT_EQ(run("draft_create", {{"parent", "../up"}, {"name", "a"}, {"content", ""}}).error, "非法文件名：..");

  write_text(ws / "afile", "x");
  // A parent that is a file cannot become a folder; the error carries the system's own text.
  r = run("draft_create", {{"parent", "afile"}, {"name", "a"}, {"content", ""}});
  EXPECT_EQ(r.error, "建不了目录：" + os_text(velk::test::kNotADirectory));
  EXPECT_EQ(listing(ws), (std::vector<std::string>{"a.md.md", "afile", "new", "草稿 2.md", "草稿 3.md", "草稿.md"}));
}

TEST_F(VaultCommands, DirCreateNumbersFoldersWithoutExtension) {
  // Folders are numbered like drafts, but with no extension appended.
  EXPECT_EQ(run("dir_create", {{"parent", ""}, {"name", "新文件夹"}}).value, "新文件夹");
  EXPECT_EQ(run("dir_create", {{"parent", ""}, {"name", "新文件夹"}}).value, "新文件夹 2");
  // A colon in the name becomes a hyphen; the parent folders `a/b` are created.
  EXPECT_EQ(run("dir_create", {{"parent", "a/b"}, {"name", "c:d"}}).value, "a/b/c-d");
  EXPECT_TRUE(fs::is_directory(ws / from_utf8("新文件夹 2")));
  EXPECT_TRUE(fs::is_directory(ws / "a" / "b" / "c-d"));
  write_text(ws / "f", "x");
  EXPECT_EQ(run("dir_create", {{"parent", "f"}, {"name", "x"}}).error,
            "建不了文件夹：" + os_text(velk::test::kNotADirectory));
}

TEST_F(VaultCommands, EntryRenameKeepsTheFileKind) {
  struct Case {
    const char* from;
    const char* name;
    const char* answer;  // the new relative path, or the error text
    bool ok;
  };
  // Traced: a `.md` source gets `.md` appended unless the new name already ends in `md` in any
  // case, so `b.txt` becomes `b.txt.md` and `b.MD` stays. `Report.MD` becomes `x.md`. `README` and
  // folders get no extension. A taken name or a missing source gives an error.
  const Case cases[] = {
      {"a.md", "a", "a.md", true},
      {"a.md", "b", "b.md", true},
      {"a.md", "b.txt", "b.txt.md", true},
      {"a.md", "b.MD", "b.MD", true},
      {"Report.MD", "x", "x.md", true},
      {"notes/a.md", "c:d", "notes/c-d.md", true},
      {"README", "read", "read", true},
      {"a.md", "taken", "这个位置已经有「taken.md」了", false},
      {"folder", "y.md", "y.md", true},
      {"folder", "empty", "这个位置已经有「empty」了", false},
      {"missing.md", "b", "找不到 missing.md", false},
  };
  for (const Case& c : cases) {
    // The workspace is rebuilt for each case, so every rename starts from the same tree.
    fs::remove_all(ws);
    for (const char* f : {"a.md", "Report.MD", "notes/a.md", "README", "taken.md", "folder/in.md"})
      write_text(ws / f, f);
    fs::create_directories(ws / "empty");
    auto r = run("entry_rename", {{"path", c.from}, {"name", c.name}});
    if (c.ok) {
      ASSERT_TRUE(r.ok) << c.from << " -> " << c.name << ": " << r.error;
      EXPECT_EQ(r.value, c.answer);
      EXPECT_TRUE(fs::exists(ws / c.answer)) << c.answer;
      if (std::string(c.answer) != c.from) {
        EXPECT_FALSE(fs::exists(ws / c.from)) << c.from;
      }
    } else {
      EXPECT_EQ(r.error, c.answer) << c.from << " -> " << c.name;
      // A refused rename moves nothing: the taken name keeps its own content, the source stays.
      EXPECT_EQ(read_text(ws / "taken.md"), "taken.md");
      if (std::string(c.from) != "missing.md") {
        EXPECT_TRUE(fs::exists(ws / c.from)) << c.from;
      }
    }
  }
}

TEST_F(VaultCommands, EntryRenameOntoAnotherLinkOfTheSameFileIsRefused) {
  // Two hard links whose names differ only in case are two entries on a case-sensitive file
  // system: renaming one onto the other must not report a rename that did not happen.
  write_text(ws / "a.md", "x");
  // On a file system that ignores case, the two names are one entry, so the hard link below could
  // not be made.
  if (fs::exists(ws / "A.md")) GTEST_SKIP() << "this file system ignores letter case: a.md and A.md are one name";
  fs::create_hard_link(ws / "a.md", ws / "A.md");
  // Both names lead to the same file, yet the rename is refused as a taken name, and both entries
  // remain.
  EXPECT_EQ(run("entry_rename", {{"path", "a.md"}, {"name", "A"}}).error, "这个位置已经有「A.md」了");
  EXPECT_EQ(listing(ws), (std::vector<std::string>{"A.md", "a.md"}));
}

TEST_F(VaultCommands, EntryMoveRules) {
  struct Case {
    const char* path;
    const char* to;
    const char* answer;
    bool ok;
  };
  // Traced: a folder into itself or its own subfolder is refused. A move to the current parent
  // answers the same path. A file or missing target is not a folder. A same-named entry at the
  // target blocks the move. A missing source and `..` are errors.
  const Case cases[] = {
      {"notes", "notes/sub", "不能把文件夹移进它自己里面", false},
      {"notes", "notes", "不能把文件夹移进它自己里面", false},
      {"a.md", "", "a.md", true},
      {"notes/b.md", "notes", "notes/b.md", true},
      {"a.md", "notes/b.md", "目标不是文件夹", false},
      {"a.md", "nowhere", "目标不是文件夹", false},
      {"a.md", "other", "那边已经有「a.md」了", false},
      {"a.md", "notes", "notes/a.md", true},
      {"notes/b.md", "", "b.md", true},
      {"notes", "other", "other/notes", true},
      {"ghost.md", "notes", "找不到 ghost.md", false},
      {"a.md", "../out", "非法文件名：..", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(ws);
    for (const char* f : {"a.md", "notes/b.md", "notes/sub/c.md", "other/a.md"}) write_text(ws / f, f);
    auto r = run("entry_move", {{"path", c.path}, {"toParent", c.to}});
    if (c.ok) {
      ASSERT_TRUE(r.ok) << c.path << " -> " << c.to << ": " << r.error;
      EXPECT_EQ(r.value, c.answer);
      EXPECT_TRUE(fs::exists(ws / c.answer));
    } else {
      EXPECT_EQ(r.error, c.answer) << c.path << " -> " << c.to;
    }
    // In every case the other folder's `a.md` keeps its content, so a refused move never
    // overwrites.
    EXPECT_EQ(read_text(ws / "other" / "a.md"), "other/a.md");
  }
}

TEST_F(VaultCommands, EntryDeleteRemovesLinksAsLinks) {
  // Each of these spellings names the workspace root, which is never deleted.
  for (const char* p : {"", "/", "//"}) EXPECT_EQ(run("entry_delete", {{"path", p}}).error, "不能删除工作区本身") << p;
  EXPECT_TRUE(fs::exists(ws));

  write_text(tmp / "outside" / "keep.md", "keep");
  write_text(ws / "notes" / "a.md", "a");
  VELK_NEEDS_SYMLINKS();
  // A link inside the deleted folder is removed as a link; the file behind it outside the
  // workspace stays.
  fs::create_symlink(tmp / "outside", ws / "notes" / "inner-link");
  write_text(ws / "kept" / "k.md", "k");
  // A top-level link to a folder in the workspace is deleted without emptying that folder.
  fs::create_symlink(ws / "kept", ws / "top-link");
  write_text(ws / "f.md", "f");

  EXPECT_TRUE(run("entry_delete", {{"path", "notes"}}).ok);
  EXPECT_FALSE(fs::exists(ws / "notes"));
  EXPECT_EQ(read_text(tmp / "outside" / "keep.md"), "keep");
  EXPECT_TRUE(run("entry_delete", {{"path", "top-link"}}).ok);
  EXPECT_FALSE(fs::exists(fs::symlink_status(ws / "top-link")));
  EXPECT_EQ(read_text(ws / "kept" / "k.md"), "k");
  // A link leading out is outside the workspace, deleting through it included.
  fs::create_symlink(tmp / "outside", ws / "out-link");
  // A link leading out of the workspace is refused as a path outside it, so not even the link is
  // removed.
  EXPECT_EQ(run("entry_delete", {{"path", "out-link"}}).error, "路径越出了工作区：out-link");

  EXPECT_TRUE(run("entry_delete", {{"path", "f.md"}}).ok);
  // A second delete of the same file reports the system's no-such-file error.
  EXPECT_EQ(run("entry_delete", {{"path", "f.md"}}).error, "删不掉 f.md：" + os_text(velk::test::kNoSuchFile));
}

// The system reads a name only up to a NUL: "ws\0x" would be taken for the workspace "ws", and a
// NUL in a relative path for the part before it. Every such text is refused before any file call.
TEST_F(VaultCommands, ANulInAnyPathIsRefusedBeforeTouchingTheDisk) {
  write_text(ws / "a.md", "keep");
  // The workspace text with a NUL and more after it; each command must refuse it, naming the whole
  // text.
  const std::string nul_dir = dir + std::string("\0x", 2);
  const std::string bad_dir = "非法文件名：" + nul_dir;
  struct Case {
    std::string command;
    json args;
    std::string error;
  };
  const Case cases[] = {
      {"draft_create", {{"parent", ""}, {"name", "a"}, {"content", "x"}}, bad_dir},
      {"dir_create", {{"parent", ""}, {"name", "a"}}, bad_dir},
      {"draft_read", {{"id", "a.md"}}, bad_dir},
      {"draft_write", {{"id", "a.md"}, {"content", "x"}, {"baseUpdatedAt", 0}}, bad_dir},
      {"entry_rename", {{"path", "a.md"}, {"name", "b"}}, bad_dir},
      {"entry_move", {{"path", "a.md"}, {"toParent", "sub"}}, bad_dir},
      {"entry_delete", {{"path", "a.md"}}, bad_dir},
      {"entry_reveal", {{"path", "a.md"}}, bad_dir},
      {"image_read", {{"path", "a.md"}}, bad_dir},
      {"image_write", {{"name", "p.png"}, {"dataUrl", "data:image/png;base64,QQ=="}}, bad_dir},
      {"image_delete", {{"path", "a.md"}}, bad_dir},
      {"vault_load", json::object(), bad_dir},
      {"vault_tree", json::object(), bad_dir},
      {"vault_watch", json::object(), bad_dir},
  };
  for (const Case& c : cases) {
    json args = c.args;
    // The only change from a valid call is the `dir` field, so the refusal can come from that
    // field alone.
    args["dir"] = nul_dir;
    auto r = call(app, c.command, args);
    ASSERT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error) << c.command;
  }

  // The length is explicit so the NUL and `.txt` stay in the string.
  const std::string nul_name = std::string("a.md\0.txt", 9);
  const Case in_rel[] = {
      {"draft_write", {{"id", nul_name}, {"content", "x"}, {"baseUpdatedAt", 0}}, "非法文件名：" + nul_name},
      {"entry_delete", {{"path", nul_name}}, "非法文件名：" + nul_name},
      {"entry_move",
       {{"path", "a.md"}, {"toParent", std::string("sub\0", 4)}},
       "非法文件名：" + std::string("sub\0", 4)},
      {"image_write",
       {{"name", std::string("p.png\0", 6)}, {"dataUrl", "data:image/png;base64,QQ=="}},
       "非法文件名：" + std::string("p.png\0", 6)},
  };
  for (const Case& c : in_rel) {
    auto r = run(c.command, c.args);
    ASSERT_FALSE(r.ok) << c.command;
    EXPECT_EQ(r.error, c.error) << c.command;
  }
  // After every refusal the workspace holds only its original file, with its original content.
  EXPECT_EQ(listing(ws), std::vector<std::string>{"a.md"});
  EXPECT_EQ(read_text(ws / "a.md"), "keep");
}

// A workspace folder is the absolute path the user chose. A relative one would be taken from the
// folder the process happened to start in, so it is refused before anything is read or written.
TEST_F(VaultCommands, AWorkspaceFolderThatIsNotAbsoluteIsRefused) {
  const fs::path start = fs::current_path();
  // Moved into the folder around the workspace, where `ws` is the workspace itself, so a relative
  // folder would reach real files.
  fs::current_path(tmp.path());  // what a relative folder would have reached
  write_text(tmp / "a.md", "keep");
  // Each is refused as it stands, the empty text included, with the same invalid-name error.
  const std::string dirs[] = {"", "ws", "../x", "a."};
  const std::pair<const char*, json> commands[] = {
      {"vault_load", json::object()},
      {"vault_tree", json::object()},
      {"vault_watch", json::object()},
      {"draft_read", {{"id", "a.md"}}},
      {"draft_write", {{"id", "a.md"}, {"content", "x"}, {"baseUpdatedAt", 0}}},
      {"draft_create", {{"parent", ""}, {"name", "n"}, {"content", "x"}}},
      {"dir_create", {{"parent", ""}, {"name", "n"}}},
      {"entry_rename", {{"path", "a.md"}, {"name", "b"}}},
      {"entry_delete", {{"path", "a.md"}}},
      {"image_write", {{"name", "p.png"}, {"dataUrl", "data:image/png;base64,QQ=="}}},
  };
  for (const std::string& d : dirs)
    for (const auto& [command, base_args] : commands) {
      json args = base_args;
      args["dir"] = d;
      auto r = call(app, command, args);
      ASSERT_FALSE(r.ok) << command << " " << d;
      EXPECT_EQ(r.error, "非法文件名：" + d) << command;
    }
  // Restored before the listing check, so the process's folder is back for later tests.
  fs::current_path(start);
  // Nothing was created or changed by any of the forty refused calls.
  EXPECT_EQ(listing(tmp.path()), (std::vector<std::string>{"a.md", "ws"}));
  EXPECT_EQ(read_text(tmp / "a.md"), "keep");
}

TEST_F(VaultCommands, ImageWriteDecodesStrictlyAndStoresUnderImages) {
  // The test expects these eight base64 characters to yield the four bytes checked below, written
  // under `images`.
  auto r = run("image_write", {{"name", "a.png"}, {"dataUrl", "data:image/png;base64,iVBORw=="}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "images/a.png");
  EXPECT_EQ(read_text(ws / "images" / "a.png"), "\x89PNG");
  // Only the `;base64,` part is checked: a header without the `data:` prefix is still accepted,
  // and the same name is overwritten.
  r = run("image_write", {{"name", "a.png"}, {"dataUrl", "x;base64,QUJD"}});  // header otherwise unchecked
  EXPECT_EQ(r.value, "images/a.png");
  EXPECT_EQ(read_text(ws / "images" / "a.png"), "ABC");

  struct Case {
    const char* name;
    const char* url;
    const char* error;
  };
  // Traced: no comma, not base64, missing padding, and a trailing newline at offset 4 all fail
  // decoding. A slash or `..` in the name is refused. When both are bad, the data error is the one
  // reported.
  const Case cases[] = {
      {"b.png", "data:image/png;base64", "不是合法的 data URI"},
      {"b.png", "data:text/plain,hello", "只接受 base64 编码的 data URI"},
      {"b.png", "data:image/png;base64,QQ", "图片解码失败：Invalid padding"},
      {"b.png", "data:image/png;base64,QUJD\n", "图片解码失败：Invalid symbol 10, offset 4."},
      {"a/b.png", "data:image/png;base64,QQ==", "非法文件名：a/b.png"},
      {"..", "data:image/png;base64,QQ==", "非法文件名：.."},
      {"a/b.png", "data:image/png;base64,QQ", "图片解码失败：Invalid padding"},  // the data is looked at first
  };
  for (const Case& c : cases)
    EXPECT_EQ(run("image_write", {{"name", c.name}, {"dataUrl", c.url}}).error, c.error) << c.url;
  // None of the refused writes left a file.
  EXPECT_EQ(listing(ws / "images"), std::vector<std::string>{"a.png"});

  fs::remove_all(ws / "images");
  // A file where the `images` folder should be makes the folder creation fail.
  write_text(ws / "images", "not a folder");
  r = run("image_write", {{"name", "c.png"}, {"dataUrl", "data:image/png;base64,QQ=="}});
  EXPECT_TRUE(r.error.starts_with("建不了 images 目录：")) << r.error;
}

TEST_F(VaultCommands, ImageReadAndDelete) {
  write_text(ws / "images" / "x.tiff", "II*");
  write_text(ws / "p.GIF", "GIF8");
  // The MIME type comes from the extension, case-insensitively, so `.GIF` gives `image/gif`, and
  // an unknown extension falls back to octet-stream.
  EXPECT_EQ(run("image_read", {{"path", "images/x.tiff"}}).value, "data:application/octet-stream;base64,SUkq");
  EXPECT_EQ(run("image_read", {{"path", "p.GIF"}}).value, "data:image/gif;base64,R0lGOA==");
  EXPECT_EQ(run("image_read", {{"path", "none.png"}}).error,
            "读不了图片 none.png：" + os_text(velk::test::kNoSuchFile));

  EXPECT_TRUE(run("image_delete", {{"path", "images/x.tiff"}}).ok);
  EXPECT_FALSE(fs::exists(ws / "images" / "x.tiff"));
  EXPECT_EQ(run("image_delete", {{"path", "images/x.tiff"}}).error,
            "删不掉图片 images/x.tiff：" + os_text(velk::test::kNoSuchFile));
  // Deleting a folder through the image command fails with the system's error, and the folder
  // stays.
  EXPECT_EQ(run("image_delete", {{"path", "images"}}).error,
            "删不掉图片 images：" + os_text(velk::test::kIsADirectory));
  EXPECT_TRUE(fs::is_directory(ws / "images"));
}

// Stand-ins for the desktop's helpers, found first on PATH, that record how they were called.
class VaultReveal : public VaultCommands {
 protected:
  // The stub folder sits in the test's temporary folder and is removed along with it.
  fs::path bin = tmp / "bin";
  // Captured when the fixture is constructed, before `SetUp` replaces `PATH`, so `TearDown` can
  // restore it.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Writes a shell script that saves each argument on its own line to `<name>.args` in the
  // temporary folder, then exits with the given code.
  void stub(const std::string& name, int exit_code) {
    fs::create_directories(bin);
    fs::path script = bin / name;
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                          << (tmp / (name + ".args")).string() << "\nexit " << exit_code << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string args_of(const std::string& name) { return read_text(tmp / (name + ".args")); }
  void SetUp() override {
    VaultCommands::SetUp();
    // `PATH` holds only the stub folder, so the command can reach no real helper.
    velk::test::set_env("PATH", velk::test::utf8(bin));
  }
  void TearDown() override { velk::test::set_env("PATH", saved_path.c_str()); }
};

TEST_F(VaultReveal, AsksTheFileManagerOverDbusWithAnEncodedUri) {
#ifdef _WIN32
  GTEST_SKIP() << "the helpers stood in for are the Linux desktop's; Windows asks the shell (reveal_test)";
#endif
  // The reveal runs in async mode, so the helpers' waiting happens away from the caller's thread.
  EXPECT_EQ(velk::find_command("entry_reveal")->mode, velk::RunMode::Async);
  stub("dbus-send", 0);
  stub("xdg-open", 0);
  write_text(ws / "a b,'c'.md", "x");
  auto r = run("entry_reveal", {{"path", "a b,'c'.md"}});
  ASSERT_TRUE(r.ok) << r.error;
  // The space, comma and quotes are percent-encoded in the URI; the path's slashes are not.
  std::string uri = "file://" + ws.string() + "/a%20b%2C%27c%27.md";
  EXPECT_EQ(args_of("dbus-send"),
            "--session\n--print-reply\n--reply-timeout=5000\n--dest=org.freedesktop.FileManager1\n"
            "--type=method_call\n/org/freedesktop/FileManager1\n"
            "org.freedesktop.FileManager1.ShowItems\narray:string:" +
                uri + "\nstring:\n");
  // A successful `dbus-send` means `xdg-open` is never run, so it writes no argument file.
  EXPECT_FALSE(fs::exists(tmp / "xdg-open.args"));
}

TEST_F(VaultReveal, FallsBackToOpeningTheParentFolder) {
#ifdef _WIN32
  GTEST_SKIP() << "the helpers stood in for are the Linux desktop's; Windows asks the shell (reveal_test)";
#endif
  stub("dbus-send", 1);
  stub("xdg-open", 0);
  write_text(ws / "notes" / "a.md", "x");
  ASSERT_TRUE(run("entry_reveal", {{"path", "notes/a.md"}}).ok);
  // When the D-Bus call fails, the fallback opens the file's parent folder rather than the file
  // itself.
  EXPECT_EQ(args_of("xdg-open"), (ws / "notes").string() + "\n");

  stub("xdg-open", 3);
  // A non-zero exit of the fallback becomes the error, with its status.
  EXPECT_EQ(run("entry_reveal", {{"path", "notes/a.md"}}).error, "打开文件管理器失败：xdg-open exited with status 3");
  // A missing entry is reported before any helper runs.
  EXPECT_EQ(run("entry_reveal", {{"path", "notes/none.md"}}).error, "找不到 notes/none.md");

  fs::remove(bin / "dbus-send");
  fs::remove(bin / "xdg-open");
  // With neither helper on `PATH`, the error reports the failed start of `xdg-open`.
  EXPECT_EQ(run("entry_reveal", {{"path", "notes/a.md"}}).error,
            "打开文件管理器失败：xdg-open: No such file or directory (os error 2)");
}

}  // namespace
