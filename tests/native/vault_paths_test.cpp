/*
 * Tests the pure path helpers the workspace relies on: name checks and cleaning, extension, type
 * and ignore rules, resolving a relative path inside the workspace while following links, and
 * strict base64. VaultResolve builds a temporary workspace with a notes file and an outside
 * folder. It adds links that lead outside, to a file, to a sibling whose path begins with the
 * workspace's as text, back inside, and nowhere. resolve_in_vault returns either ws joined with
 * the relative path or an error text, and the tests compare both exactly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "test_support.hpp"
#include "vault/base64.hpp"
#include "vault/paths.hpp"

namespace fs = std::filesystem;
using namespace velk::vault;

namespace {

TEST(VaultNames, ValidateNameRefusesOnlyTheListedForms) {
  // Trailing dots and spaces, device words and dot-led names are all accepted here. Those
  // Windows-specific forms are judged by windows_opens_as_named instead.
  const char* accepted[] = {"a.", "b ", " .x", "CON", "nul.txt", "名字", "a b.md", "..a", "a..", "~x"};
  for (const char* n : accepted) EXPECT_TRUE(validate_name(n).has_value()) << n;

  // The NUL case is built with an explicit length, since a C string would end at the zero byte.
  const std::string refused[] = {
      "",   ".",   "..",  "a/b", "a\\b", std::string("a\0b", 3), "a\tb", "a\x1f", "a\"b", "a*b", "a:b",
      "C:", "a<b", "a>b", "a?b", "a|b"};
  for (const std::string& n : refused) {
    auto r = validate_name(n);
    ASSERT_FALSE(r.has_value()) << n;
    EXPECT_EQ(r.error(), "非法文件名：" + n);
  }
}

TEST(VaultNames, SanitizeNameGivesAValidName) {
  struct Case {
    std::string in, out;
  };
  // Each forbidden or control character becomes a hyphen, so "\t\n" gives "--". Surrounding
  // spaces, ideographic and no-break spaces included, are stripped, and so are dots. A device word
  // before the first dot gets a leading underscore, but console and nul2 are not device words. An
  // empty result becomes a fixed default name.
  const Case cases[] = {
      {" 周报: 第1期?.md ", "周报- 第1期-.md"},
      {"...", "未命名"},
      {"", "未命名"},
      {"   ", "未命名"},
      {"con.txt", "_con.txt"},
      {"Com1", "_Com1"},
      {"lpt9", "_lpt9"},
      {"console", "console"},
      {"nul2", "nul2"},
      {"a.", "a"},
      {"b ", "b"},
      {"\t\n", "--"},
      {"\u3000标题\u3000", "标题"},
      {"\u00a0x\u00a0", "x"},
      {"aux.tar.gz", "_aux.tar.gz"},
      {".md", "md"},
      {" . x . ", "x"},
      {"a/b\\c|d*e\"f<g>h", "a-b-c-d-e-f-g-h"},
  };
  for (const Case& c : cases) {
    std::string got = sanitize_name(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    // Every cleaned name must also pass validate_name.
    EXPECT_TRUE(validate_name(got).has_value()) << c.in;
  }
}

TEST(VaultNames, ExtensionsKindsAndIgnoredNames) {
  const std::pair<const char*, const char*> exts[] = {
      {"a.MD", "md"}, {"a.b.Markdown", "markdown"}, {"README", ""},     {".gitignore", ""},  {".md", ""}, {"..", ""},
      {"a.", ""},     {"x/y.PNG", "png"},           {"dir.d/file", ""}, {"a/b.Txt/", "txt"},
  };
  for (auto [in, out] : exts) EXPECT_EQ(lower_ext(in), out) << in;

  // .tiff and names without an extension fall back to application/octet-stream.
  const std::pair<const char*, const char*> mimes[] = {
      {"x.JPEG", "image/jpeg"},
      {"x.jpg", "image/jpeg"},
      {"a.svg", "image/svg+xml"},
      {"b.AVIF", "image/avif"},
      {"c.webp", "image/webp"},
      {"d.bmp", "image/bmp"},
      {"x.tiff", "application/octet-stream"},
      {"noext", "application/octet-stream"},
  };
  for (auto [in, out] : mimes) EXPECT_EQ(mime_for(in), out) << in;

  // Every segment is checked, so ignored names inside folders count too. Thumbs.db is matched with
  // its exact case, and thumbs.db is kept.
  const std::pair<const char*, bool> rels[] = {
      {".git/config", false},
      {"a/node_modules/x", false},
      {"Thumbs.db", false},
      {"a/desktop.ini", false},
      {"x/.DS_Store", false},
      {"a/.gitignore", true},
      {"thumbs.db", true},
      {"notes/a.md", true},
      {"", true},
      // A write's temporary file, and names that only look like one.
      {"a/.b.md.velk-tmp-12", false},
      {".x.velk-tmp-7", false},
      {"b.md.velk-tmp-12", true},
      {".b.velk-tmp-", true},
      {".b.velk-tmp-1x", true},
      {"a.md.tmp-12", true},
  };
  // A temporary name needs a leading dot, the .velk-tmp- marker and digits only after it. A
  // missing dot, no digits, a trailing letter or a different marker keeps the name.
  for (auto [in, out] : rels) EXPECT_EQ(not_ignored(in), out) << in;

  // Only the last extension is dropped, and a name whose only dot leads it stays whole.
  EXPECT_EQ(file_stem("a.b.md"), "a.b");
  EXPECT_EQ(file_stem(".gitignore"), ".gitignore");
  EXPECT_EQ(file_stem("README"), "README");
}

// Names Windows would open as a device or under another name: refused there, plain names elsewhere.
TEST(VaultNames, NamesWindowsWouldNotOpenAsNamed) {
  // A device word counts with any extension after it or a space before the dot. Any name ending in
  // a dot or a space counts too. con-x and _con are not device words.
  const std::pair<const char*, bool> cases[] = {
      {"a.md", true},     {"console", true},     {"nul2.md", true},   {".md", true},
      {"con-x.md", true}, {"_con.md", true},     {"CON", false},      {"con.md", false},
      {"Nul", false},     {"aux.tar.gz", false}, {"com1 .md", false}, {"LPT9", false},
      {"a.", false},      {"a.md.", false},      {"b ", false},       {"a. ", false},
  };
  for (auto [name, opens] : cases) {
    EXPECT_EQ(windows_opens_as_named(name), opens) << name;
    // The workspace does not exist, yet resolution still runs: on Windows a name that would open
    // under another name is refused with the invalid-name text, and elsewhere every name resolves.
    auto r = resolve_in_vault(velk::test::utf8(fs::temp_directory_path() / "no-such-ws"), std::string("d/") + name);
#ifdef _WIN32
    if (!opens) {
      ASSERT_FALSE(r.has_value()) << name;
      EXPECT_EQ(r.error(), std::string("非法文件名：") + name);
      continue;
    }
#endif
    EXPECT_TRUE(r.has_value()) << name;
  }
}

class VaultResolve : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(ws / "notes");
    velk::test::write_text(ws / "notes" / "a.md", "a");
    fs::create_directories(out / "deep");
    velk::test::write_text(out / "secret.txt", "s");
    fs::create_directories(tmp / "ws2");
    // When the system cannot make links, the test stops here, after the plain files and folders
    // above already exist.
    VELK_NEEDS_SYMLINKS();
    fs::create_symlink(out, ws / "link");
    fs::create_symlink(out / "secret.txt", ws / "filelink");
    fs::create_symlink(tmp / "ws2", ws / "sibling");  // ".../ws2" begins with ".../ws" as text
    fs::create_symlink(ws / "notes", ws / "inner");
    fs::create_symlink(ws / "gone", ws / "dangling");
  }
  std::string dir() const { return ws.string(); }

  velk::test::TempDir tmp;
  fs::path ws = tmp / "ws";
  fs::path out = tmp / "out";
};

TEST_F(VaultResolve, JoinsSegmentsAndConfinesThemToTheWorkspace) {
  struct Case {
    const char* rel;
    const char* joined;  // relative to ws; null when refused
    std::string error;
  };
  // An empty or slash-only path gives ws itself, repeated and edge slashes are dropped, and
  // missing folders are allowed. A '.', '..' or drive segment is refused by name, and a backslash
  // stays inside its segment. A link leading outside is refused with the given path; a dangling
  // link fails with the system's missing-file text.
  const Case cases[] = {
      {"", "", ""},
      {"/", "", ""},
      {"/notes//a.md/", "notes/a.md", ""},
      {"notes/new.md", "notes/new.md", ""},
      {"missing/deeper/x.md", "missing/deeper/x.md", ""},
      {"inner/a.md", "inner/a.md", ""},
      {"a/../b", nullptr, "非法文件名：.."},
      {"a/./b", nullptr, "非法文件名：."},
      {"C:/x", nullptr, "非法文件名：C:"},
      {"a\\b", nullptr, "非法文件名：a\\b"},
      {"link", nullptr, "路径越出了工作区：link"},
      {"link/secret.txt", nullptr, "路径越出了工作区：link/secret.txt"},
      {"link/new.md", nullptr, "路径越出了工作区：link/new.md"},
      {"link/deep/no/such.md", nullptr, "路径越出了工作区：link/deep/no/such.md"},
      {"filelink", nullptr, "路径越出了工作区：filelink"},
      {"sibling/x.md", nullptr, "路径越出了工作区：sibling/x.md"},
      {"dangling", nullptr, "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    auto r = resolve_in_vault(dir(), c.rel);
    if (c.joined) {
      ASSERT_TRUE(r.has_value()) << c.rel << ": " << r.error();
      // An empty joined value stands for ws itself.
      fs::path want = *c.joined ? ws / c.joined : ws;
      EXPECT_EQ(*r, want) << c.rel;
    } else {
      ASSERT_FALSE(r.has_value()) << c.rel;
      EXPECT_EQ(r.error(), c.error) << c.rel;
    }
  }
}

// The nearest existing part is found wherever it lies along a long path: a link out of the
// workspace is caught below any number of segments that do not exist yet.
TEST_F(VaultResolve, FindsTheExistingPartAtAnyDepth) {
  fs::create_directories(ws / "d1" / "d2" / "d3");
  fs::create_symlink(out, ws / "d1" / "d2" / "d3" / "esc");
  auto tail = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "/m" + std::to_string(i);
    return t;
  };
  // Up to 333 missing segments follow the existing folders: the inside path comes back unchanged,
  // and the outside one is refused with the whole relative text.
  for (int n : {0, 1, 2, 3, 4, 7, 40, 333}) {
    std::string inside = "d1/d2/d3" + tail(n), outside = "d1/d2/d3/esc" + tail(n);
    auto r = resolve_in_vault(dir(), inside);
    ASSERT_TRUE(r.has_value()) << n << ": " << r.error();
    EXPECT_EQ(*r, ws / inside) << n;
    auto refused = resolve_in_vault(dir(), outside);
    ASSERT_FALSE(refused.has_value()) << n;
    EXPECT_EQ(refused.error(), "路径越出了工作区：" + outside) << n;
  }
  // A path under a regular file is accepted, because the file is the nearest existing part and
  // lies inside.
  auto under_file = resolve_in_vault(dir(), "notes/a.md/x/y");
  ASSERT_TRUE(under_file.has_value()) << under_file.error();
  EXPECT_EQ(*under_file, ws / "notes" / "a.md" / "x" / "y");
}

// Links are followed the way the system follows them: relative targets from the folder holding
// the link, ".." from where the link led, chains and loops; the workspace may itself be reached
// through a link or a ".." of its own.
TEST_F(VaultResolve, FollowsLinksAsTheSystemDoes) {
  fs::create_directories(ws / "a" / "b");
  fs::create_symlink("../notes", ws / "a" / "back");                // ws/notes
  fs::create_symlink("../../out", ws / "a" / "away");               // tmp/out
  fs::create_symlink("b/../../notes/a.md", ws / "a" / "f");         // ws/notes/a.md
  fs::create_symlink("back", ws / "a" / "chain");                   // a link to a link inside
  fs::create_symlink("away", ws / "a" / "chain_out");               // a link to a link outside
  fs::create_symlink("../../out/../ws/notes", ws / "a" / "round");  // out and back in
  fs::create_symlink("loop", ws / "loop");
  fs::create_symlink("missing/x", ws / "a" / "nowhere");
  fs::create_symlink(ws, tmp / "wslink");

  struct Case {
    std::string dir, rel;
    std::string error;  // empty: resolves to dir joined with rel
  };
  // via_dots goes ws/a/../.. to tmp and then into ws, so the workspace path itself holds ".." that
  // must resolve as the system does.
  const std::string w = dir(), via_link = (tmp / "wslink").string(),
                    via_dots = (ws / "a" / ".." / "..").string() + "/ws";
  // loop points at itself, so following it fails with the system's too-many-links text, and a
  // target under a missing folder fails as missing.
  const Case cases[] = {
      {w, "a/back/a.md", ""},
      {w, "a/back/new/x.md", ""},
      {w, "a/f", ""},
      {w, "a/chain/a.md", ""},
      {w, "a/round/a.md", ""},
      {w, "a/away", "路径越出了工作区：a/away"},
      {w, "a/away/secret.txt", "路径越出了工作区：a/away/secret.txt"},
      {w, "a/chain_out/new.md", "路径越出了工作区：a/chain_out/new.md"},
      {w, "loop", "Too many levels of symbolic links (os error 40)"},
      {w, "loop/x", "Too many levels of symbolic links (os error 40)"},
      {w, "a/nowhere", "No such file or directory (os error 2)"},
      {w, "a/f/x", ""},  // below a file: the file is the nearest existing part
      {via_link, "notes/a.md", ""},
      {via_link, "link/x", "路径越出了工作区：link/x"},
      {via_dots, "a/back/a.md", ""},
      {via_dots, "a/away/x", "路径越出了工作区：a/away/x"},
  };
  for (const Case& c : cases) {
    auto r = resolve_in_vault(c.dir, c.rel);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.dir << " " << c.rel << ": " << r.error();
      // Success returns the given dir joined with rel as written, not the path the links lead to.
      EXPECT_EQ(*r, fs::path(c.dir) / c.rel) << c.rel;
    } else {
      ASSERT_FALSE(r.has_value()) << c.dir << " " << c.rel;
      EXPECT_EQ(r.error(), c.error) << c.rel;
    }
  }
}

// The walk takes one name at a time, so a chain of folders deeper than one system path can hold
// is still walked to its end, where a link out is caught.
TEST_F(VaultResolve, WalksPastTheLengthOfOneSystemPath) {
  // Half of PATH_MAX levels of "d/" take more than PATH_MAX bytes, so the chain is built by
  // changing into each level in turn.
  const int depth = PATH_MAX / 2 + 10;
  fs::path cwd = fs::current_path();
  fs::current_path(ws);
  for (int i = 0; i < depth; ++i) {
    fs::create_directory("d");
    fs::current_path("d");
  }
  fs::create_symlink(out, "esc");
  fs::current_path(cwd);

  std::string chain;
  for (int i = 0; i < depth; ++i) chain += "d/";
  auto inside = resolve_in_vault_any_length(dir(), chain + "new.md");
  ASSERT_TRUE(inside.has_value()) << inside.error();
  // Expected length: ws, one separator, the chain, then the 6 bytes of new.md.
  EXPECT_EQ(inside->native().size(), ws.native().size() + 1 + chain.size() + 6);
  auto outside = resolve_in_vault_any_length(dir(), chain + "esc/new.md");
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error(), "路径越出了工作区：" + chain + "esc/new.md");

  // The temporary folder's own clean-up goes by whole paths: the chain is taken down name by name.
  fs::current_path(ws);
  for (int i = 0; i < depth; ++i) fs::current_path("d");
  fs::remove("esc");
  for (int i = 0; i < depth; ++i) {
    fs::current_path("..");
    fs::remove("d");
  }
  fs::current_path(cwd);
}

TEST_F(VaultResolve, ARelativePathLongerThanTheSystemTakesIsRefusedFirst) {
  // Builds a relative path of exactly PATH_MAX - 1 bytes from "a/" pairs padded with 'b', the
  // longest one that still resolves.
  std::string longest;
  while (longest.size() + 2 < PATH_MAX - 1) longest += "a/";
  longest.resize(PATH_MAX - 1, 'b');
  auto r = resolve_in_vault(dir(), longest);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->native().size(), ws.native().size() + 1 + longest.size());

  // One byte more, a trailing slash, or a leading "../" each pass PATH_MAX - 1 and fail on length.
  // For the "../" case this happens before its ".." segment is judged.
  const std::string too_long[] = {longest + "b", longest + "/", "../" + longest};
  for (const std::string& rel : too_long) {
    auto refused = resolve_in_vault(dir(), rel);
    ASSERT_FALSE(refused.has_value()) << rel.size();
    EXPECT_EQ(refused.error(), "File name too long (os error 36)");
  }
}

TEST_F(VaultResolve, AMissingWorkspaceResolvesToThePlainJoin) {
  // With no workspace folder, the result is simply the workspace path joined with the relative
  // path.
  auto r = resolve_in_vault((tmp / "nope").string(), "a/b.md");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(*r, tmp / "nope" / "a" / "b.md");
}

TEST(VaultBase64, StrictDecodingNamesTheFirstFault) {
  struct Case {
    const char* in;
    const char* out;  // decoded bytes, or null when refused
    const char* error;
  };
  // Only padded input whose length is a multiple of four is accepted. Missing padding and bad
  // lengths have their own texts. A last symbol with non-zero unused bits is refused with its byte
  // value and offset. Whitespace, '=' before the end and the URL-safe '-' and '_' are invalid
  // symbols. With a trailing newline, the newline is the one reported, even after a leading '!'.
  const Case cases[] = {
      {"", "", nullptr},
      {"QQ==", "A", nullptr},
      {"QUI=", "AB", nullptr},
      {"QUJD", "ABC", nullptr},
      {"QUJDRA==", "ABCD", nullptr},
      {"QQ", nullptr, "Invalid padding"},
      {"QQ=", nullptr, "Invalid padding"},
      {"QUJDRA", nullptr, "Invalid padding"},
      {"Q", nullptr, "Invalid input length: 1"},
      {"QUJDR", nullptr, "Invalid input length: 5"},
      {"QR==", nullptr, "Invalid last symbol 82, offset 1."},
      {"QUJ=", nullptr, "Invalid last symbol 74, offset 2."},
      {"QU I=", nullptr, "Invalid symbol 32, offset 2."},
      {"QUJD\n", nullptr, "Invalid symbol 10, offset 4."},
      {"QUJD\r\n", nullptr, "Invalid symbol 13, offset 4."},
      {"!UJDQUJD\n", nullptr, "Invalid symbol 10, offset 8."},
      {"QQ==QQ==", nullptr, "Invalid symbol 61, offset 2."},
      {"QQ=A", nullptr, "Invalid symbol 61, offset 2."},
      {"=QQ=", nullptr, "Invalid symbol 61, offset 0."},
      {"Q===", nullptr, "Invalid symbol 61, offset 1."},
      {"QUJD-_==", nullptr, "Invalid symbol 45, offset 4."},
  };
  for (const Case& c : cases) {
    auto r = base64_decode_strict(c.in);
    if (c.out) {
      ASSERT_TRUE(r.has_value()) << c.in << ": " << r.error();
      EXPECT_EQ(*r, c.out) << c.in;
    } else {
      ASSERT_FALSE(r.has_value()) << c.in;
      EXPECT_EQ(r.error(), c.error) << c.in;
    }
  }
}

TEST(VaultBase64, EncodingRoundTripsThroughTheStrictDecoder) {
  // The fixed seed keeps the bytes the same on every run, and lengths 0 to 69 cover every
  // remainder modulo 3.
  std::mt19937 rng(7);
  for (size_t len = 0; len < 70; ++len) {
    std::string bytes(len, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::string text = base64_encode(bytes);
    // The length rounds up to whole groups of four: length 4 gives (4 + 2) / 3 * 4 = 8.
    EXPECT_EQ(text.size(), (len + 2) / 3 * 4);
    auto back = base64_decode_strict(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, bytes);
  }
  // A single byte leaves two padding characters, and data_uri puts the type and ";base64," before
  // the encoding.
  EXPECT_EQ(base64_encode("\xff"), "/w==");
  EXPECT_EQ(data_uri("image/png", "AB"), "data:image/png;base64,QUI=");
}

}  // namespace
