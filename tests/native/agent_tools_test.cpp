/*
 * Tests locating the agent tools, the cached search path, the model lists read from each tool's
 * home folder, and the Unicode text helpers. probe returns one row per kind, claude first and then
 * codex, each with a bin path or null and a source label. The cases show the lookup order: a
 * usable saved setting comes first. Next come the absolute search-path folders, tried folder by
 * folder and, within each folder, name by name. The common install folders come last. The model
 * tests show claude answered from a fixed list plus its settings file, and every other kind
 * answered from codex's catalog or cache.
 */
#include <gtest/gtest.h>

#include <thread>

#include "agent/locate.hpp"
#include "agent/models.hpp"
#include "agent/path_cache.hpp"
#include "lib/unicode_text.hpp"
#include "agent_test_support.hpp"
#include "config/settings.hpp"
#include "app/command_table.hpp"
#include "lib/dispatch.hpp"

using nlohmann::json;
using nlohmann::ordered_json;
using velk::ModelEntry;
using velk::test::ScopedEnv;
using velk::test::write_text;
namespace fs = std::filesystem;

namespace {

// Creates a file the locator can find. These tests give it no execute permission.
void touch(const fs::path& p) { write_text(p, "#!/bin/sh\n"); }

class AgentLocateTest : public ::testing::Test {
 protected:
  AgentLocateTest() { velk::test::init_app(app); }
  std::vector<velk::AgentProbe> probe() { return velk::agent_probe(app); }

  velk::test::IsolatedUser user;
  velk::test::TempDir dirs;
  velk::App app;
  // Each of these ScopedEnv members clears its variable for the fixture's life, so common folders
  // derived from them are left out unless a test sets one.
  ScopedEnv appdata{"APPDATA"}, local{"LOCALAPPDATA"}, program_files{"ProgramFiles"};
};

TEST_F(AgentLocateTest, SavedPathWinsWhenItNamesAFile) {
  velk::test::SearchPathFront path(dirs / "bin");
  touch(dirs / "bin" / "claude");
  touch(dirs / "saved tool");
  fs::create_directories(dirs / "a folder");

  struct Case {
    std::string setting;
    std::string bin;
    std::string source;
  };
  // The first setting has blanks around it that are trimmed, and it wins with the settings source
  // label. A folder, a missing path, a path cut by an embedded NUL and a relative name all fall
  // back to the search path's claude.
  const Case cases[] = {
      {" \t" + (dirs / "saved tool").string() + " \n", (dirs / "saved tool").string(), "设置"},
      {(dirs / "a folder").string(), (dirs / "bin" / "claude").string(), "PATH"},
      {(dirs / "missing").string(), (dirs / "bin" / "claude").string(), "PATH"},
      // Names that would be tested as one file and run as another: cut at a NUL, or relative
      // (tested from here, the process's folder, but started in the workspace).
      {(dirs / "saved tool").string() + std::string("\0x", 2), (dirs / "bin" / "claude").string(), "PATH"},
      {"saved tool", (dirs / "bin" / "claude").string(), "PATH"},
  };
  const fs::path start = fs::current_path();
  // The working folder is moved into dirs so that the relative "saved tool" really exists from
  // here. This shows it is refused for being relative, not for being missing.
  fs::current_path(dirs.path());
  for (const Case& c : cases) {
    ASSERT_TRUE(velk::config_write(app, "agent.bin.claude", c.setting).has_value());
    // Row 0 is always the claude row.
    auto found = probe().at(0);
    EXPECT_EQ(found.kind, "claude");
    EXPECT_EQ(found.bin, c.bin) << c.setting;
    EXPECT_EQ(found.source, c.source) << c.setting;
  }
  fs::current_path(start);
}

// A relative search-path folder (".", "bin") would be looked in from this process's folder while
// the tool runs in the workspace: only absolute folders are searched.
TEST_F(AgentLocateTest, RelativeSearchPathFoldersAreSkipped) {
  touch(dirs / "rel" / "claude");
  touch(dirs / "claude");
  touch(dirs / "abs" / "claude.exe");
  // Search path ".", "rel" and then the absolute abs folder. With the working folder at dirs, both
  // relative entries would hold a claude. Only abs/claude.exe is found, which also shows that the
  // .exe name is a candidate on this platform.
  velk::test::SearchPathFront path(std::string(".") + velk::test::kPathListSeparator + "rel" +
                                   velk::test::kPathListSeparator + (dirs / "abs").string());
  const fs::path start = fs::current_path();
  fs::current_path(dirs.path());
  auto found = probe().at(0);
  fs::current_path(start);
  EXPECT_EQ(found.bin, (dirs / "abs" / "claude.exe").string());
  EXPECT_EQ(found.source, "PATH");
}

TEST_F(AgentLocateTest, SearchPathOrderIsFolderFirstThenCandidateName) {
  fs::path first = dirs / "first", second = dirs / "second";
  touch(first / "claude");
  touch(second / "claude.exe");
  touch(second / "codex.cmd");
  touch(second / "codex.exe");
  // third also comes after first and second on the search path, so its folder named codex would be
  // reached only if nothing earlier matched.
  fs::create_directories(dirs / "third" / "codex");  // a folder of that name is no tool
  velk::test::SearchPathFront path(dirs / "third");
  // Pushed after path, so first and second lead the search path, ahead of third. Destruction runs
  // in reverse and restores PATH step by step.
  velk::test::SearchPathFront front(first.string() + velk::test::kPathListSeparator + second.string());

  auto found = probe();
  ASSERT_EQ(found.size(), 2u);
  // first's bare claude beats second's claude.exe: folders are taken in order before candidate
  // names are.
  EXPECT_EQ(found[0].bin, (first / "claude").string());
  EXPECT_EQ(found[0].source, "PATH");
  EXPECT_EQ(found[1].kind, "codex");
  // Within second, codex.exe is preferred to codex.cmd.
  EXPECT_EQ(found[1].bin, (second / "codex.exe").string());
}

TEST_F(AgentLocateTest, APackageManagersFolderGivesTheBatchFileBeforeTheShellScript) {
  // What a global npm install leaves: a shell script without extension, a batch file and a
  // PowerShell script. Only the batch file can be started on Windows.
  fs::path npm = dirs / "npm";
  for (const char* name : {"claude", "claude.cmd", "claude.ps1"}) touch(npm / name);
  velk::test::SearchPathFront path(npm);
  auto found = probe();
  // Within one folder, claude.cmd is chosen over the bare claude even on this platform.
  EXPECT_EQ(found[0].bin, velk::test::utf8(npm / "claude.cmd"));
  EXPECT_EQ(found[0].source, "PATH");
}

TEST_F(AgentLocateTest, AQuotedSearchPathFolderMayHoldTheSeparator) {
#ifndef _WIN32
  GTEST_SKIP() << "only Windows search paths quote their folders";
#endif
  // Where a package manager puts claude.cmd, in a folder whose name holds ";"; empty entries are
  // no folders.
  fs::path odd = dirs / "npm;global";
  touch(odd / "claude.cmd");
  fs::create_directories(dirs / "npm");
  // An empty leading entry, the quoted folder holding the separator, another empty entry, then the
  // npm folder. The quotes keep the ";" inside the one folder name.
  ScopedEnv path("PATH", ";\"" + velk::test::utf8(odd) + "\";;" + velk::test::utf8(dirs / "npm"));
  // ScopedEnv sets PATH but does not refresh the cache, so this refresh is needed for probe to see
  // the new value.
  velk::refresh_path_cache();
  auto found = probe();
  EXPECT_EQ(found[0].bin, velk::test::utf8(odd / "claude.cmd"));
  EXPECT_EQ(found[0].source, "PATH");
}

TEST_F(AgentLocateTest, CommonFoldersInTheirOrderAndNothingFoundIsNull) {
  velk::test::SearchPathFront path(dirs / "empty");
  // With no tool anywhere, each row has a null bin and an empty source.
  EXPECT_EQ(ordered_json(probe()).dump(),
            R"([{"kind":"claude","bin":null,"source":""},{"kind":"codex","bin":null,"source":""}])");

  // Rows whose variable is unset are skipped; the set ones come before the home folder's.
  EXPECT_EQ(velk::common_agent_folders(),
            (std::vector<fs::path>{user.home() / ".local/bin", user.home() / "scoop/shims", user.home() / ".bun/bin",
                                   user.home() / ".cargo/bin", user.home() / "AppData/Roaming/npm"}));
  // Both kinds now have a file in a home common folder. Codex's is in .cargo/bin, which loses to
  // the Volta folder below.
  touch(user.home() / ".cargo" / "bin" / "codex");
  touch(user.home() / ".local" / "bin" / "claude.cmd");
  ScopedEnv set_local("LOCALAPPDATA", (dirs / "local").string());
  touch(dirs / "local" / "Volta" / "bin" / "codex");
  auto found = probe();
  // Found in a common folder, so the source is the common-folder label, not "PATH".
  EXPECT_EQ(found[0].bin, (user.home() / ".local" / "bin" / "claude.cmd").string());
  EXPECT_EQ(found[0].source, "常见位置");
  // The LOCALAPPDATA-based Volta folder comes before the home folders, so its codex wins over
  // .cargo/bin's.
  EXPECT_EQ(found[1].bin, (dirs / "local" / "Volta" / "bin" / "codex").string());
  // 8 = the 5 home folders plus 3 added once LOCALAPPDATA is set.
  EXPECT_EQ(velk::common_agent_folders().size(), 8u);
}

TEST(AgentPathCache, RefreshFollowsPathAndAnAbsentPathChangesNothing) {
  velk::test::TempDir dir;
  velk::test::SearchPathFront front(dir.path());
  EXPECT_EQ(velk::cached_path(), front.value());
  {
    ScopedEnv no_path("PATH");
    velk::refresh_path_cache();
    // With PATH unset, a refresh keeps the last cached value instead of clearing it.
    EXPECT_EQ(velk::cached_path(), front.value());
  }
  // The refresh runs on its own thread at setup.
  velk::test::set_env("PATH", "/only/this");
  // PATH changes before the thread starts. The loop polls for up to 200 × 5 ms = 1 s for the
  // background refresh to land. SearchPathFront later restores and refreshes again.
  ASSERT_TRUE(velk::start_path_cache_thread().has_value());
  for (int i = 0; i < 200 && velk::cached_path() != "/only/this"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(velk::cached_path(), "/only/this");
}

// ---- Models -----------------------------------------------------------------------------------

TEST(AgentModels, TomlTopStringReadsOnlyPlainTopLevelQuotedValues) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> value;
  };
  // The first line whose key matches decides. A single-quoted or empty value there gives nullopt
  // even if a later line matches. In "a\"b", the value stops at the quote after the backslash,
  // giving a plus a backslash. A table header before the key hides it; one after does not.
  const Case cases[] = {
      {"quoted", "model = \"gpt-5\"\n", "gpt-5"},
      {"blanks and CR LF", "  model\t=  \"a b\"  \r\nx = 1\r\n", "a b"},
      {"last line without a line break", "x = 1\nmodel=\"m\"", "m"},
      {"trailing comment ignored", "model = \"m\" # note\n", "m"},
      {"no closing quote: to the end", "model = \"open end", "open end"},
      {"backslash kept, escaped quote still ends", R"(model = "a\"b")", "a\\"},
      {"after a table header", "[profile]\nmodel = \"m\"\n", std::nullopt},
      {"single quotes end the search", "model = 'm'\nmodel = \"later\"\n", std::nullopt},
      {"empty value", "model =\nmodel = \"later\"\n", std::nullopt},
      {"other capitals are another key", "Model = \"m\"\n", std::nullopt},
      {"longer key is another key", "model_x = \"m\"\nmodel = \"n\"\n", "n"},
      {"line without =", "model\nmodel = \"n\"\n", "n"},
      {"header after the key", "model = \"m\"\n[t]\n", "m"},
  };
  for (const Case& c : cases) EXPECT_EQ(velk::toml_top_string(c.text, "model"), c.value) << c.name;
}

TEST(AgentModels, CodexModelEntryNeedsASlug) {
  struct Case {
    json value;
    std::optional<ModelEntry> entry;
  };
  // The slug must be a string. A string display_name, even an empty one, is used as the label; any
  // other display_name falls back to the slug. A non-object gives nullopt.
  const Case cases[] = {
      {json{{"slug", "gpt-5"}, {"display_name", "GPT-5"}}, ModelEntry{"gpt-5", "GPT-5"}},
      {json{{"slug", "s"}}, ModelEntry{"s", "s"}},
      {json{{"slug", "s"}, {"display_name", ""}}, ModelEntry{"s", ""}},
      {json{{"slug", "s"}, {"display_name", 3}}, ModelEntry{"s", "s"}},
      {json{{"display_name", "x"}}, std::nullopt},
      {json{{"slug", 1}}, std::nullopt},
      {json("s"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(velk::codex_model_entry(c.value), c.entry) << c.value.dump();
}

TEST(AgentModels, ClaudeHasItsBuiltInListAndTheConfiguredModel) {
  velk::test::TempDir home;
  const char* builtin = R"({"models":[{"id":"opus","label":"Opus"},{"id":"sonnet","label":"Sonnet"},)"
                        R"({"id":"haiku","label":"Haiku"},{"id":"fable","label":"Fable"}],"current":)";
  // With no home, or a home without .claude/settings.json, the four built-in models come back with
  // current null.
  EXPECT_EQ(ordered_json(velk::agent_models_in(std::nullopt, "claude")).dump(), std::string(builtin) + "null}");
  EXPECT_EQ(ordered_json(velk::agent_models_in(home.path(), "claude")).dump(), std::string(builtin) + "null}");
  struct Case {
    const char* file;
    std::optional<std::string> current;
  };
  // Only a string "model" in a JSON object becomes current. A number, an array, broken JSON and a
  // document with extra leading bytes all leave current null, while the built-in list stays at 4.
  const Case cases[] = {
      {R"({"model":"opus[1m]","x":1})", "opus[1m]"},
      {R"({"model":5})", std::nullopt},
      {R"(["model"])", std::nullopt},
      {"{not json", std::nullopt},
      {"\xEF\xBB\xBF{\"model\":\"m\"}", std::nullopt},
  };
  for (const Case& c : cases) {
    write_text(home / ".claude/settings.json", c.file);
    auto m = velk::agent_models_in(home.path(), "claude");
    EXPECT_EQ(m.current, c.current) << c.file;
    EXPECT_EQ(m.models.size(), 4u);
  }
}

TEST(AgentModels, CodexReadsTheCatalogOrTheCache) {
  velk::test::TempDir home;
  fs::path codex = home / ".codex";
  const char* cache = R"({"models":[{"slug":"a","display_name":"A"},{"display_name":"no slug"},{"slug":"b"}]})";
  // The cache entry without a slug is dropped. b has no display_name, so its label falls back to
  // its slug.
  const std::vector<ModelEntry> from_cache = {{"a", "A"}, {"b", "b"}};

  EXPECT_TRUE(velk::agent_models_in(std::nullopt, "codex").models.empty());
  auto empty = velk::agent_models_in(home.path(), "codex");
  EXPECT_TRUE(empty.models.empty());
  EXPECT_EQ(empty.current, std::nullopt);

  write_text(codex / "models_cache.json", cache);
  write_text(codex / "config.toml", "model = \"b\"\n");
  auto m = velk::agent_models_in(home.path(), "codex");
  EXPECT_EQ(m.models, from_cache);
  // current is read from config.toml's top-level model value.
  EXPECT_EQ(m.current, "b");

  struct Case {
    const char* name;
    std::string config;
    std::vector<ModelEntry> models;
  };
  write_text(codex / "catalog.json", R"({"models":[{"slug":"c"}]})");
  write_text(home / "bad.json", "{");
  // A relative catalog path is joined onto .codex. A missing catalog falls back to
  // models_cache.json, but a malformed one yields no models. A catalog key under a table header is
  // not read, so the cache is used.
  const Case cases[] = {
      {"relative catalog, joined onto .codex", "model_catalog_json = \"catalog.json\"\n", {{"c", "c"}}},
      {"missing catalog falls back to the cache", "model_catalog_json = \"gone.json\"\n", from_cache},
      {"malformed catalog gives no models", "model_catalog_json = \"" + (home / "bad.json").string() + "\"\n", {}},
      {"catalog key under a table is not read", "[x]\nmodel_catalog_json = \"catalog.json\"\n", from_cache},
  };
  for (const Case& c : cases) {
    write_text(codex / "config.toml", c.config);
    EXPECT_EQ(velk::agent_models_in(home.path(), "codex").models, c.models) << c.name;
  }
  // Any kind but claude is answered as codex, through the command too.
  velk::test::IsolatedUser user;
  velk::App app;
  velk::test::init_app(app);
  write_text(user.home() / ".codex/models_cache.json", cache);
  velk::CallContext ctx{app, {}};
  auto r = velk::run_command(*velk::find_command("agent_models"), json{{"kind", "other"}}, ctx);
  ASSERT_TRUE(r.has_value());
  // The command reply renames slug and display_name to id and label.
  EXPECT_EQ(r->dump(), R"({"models":[{"id":"a","label":"A"},{"id":"b","label":"b"}],"current":null})");
}

TEST(AgentText, TrimsUnicodeWhiteSpaceAndChecksUtf8) {
  // Several Unicode space characters and tabs are trimmed from both ends.
  EXPECT_EQ(velk::trim_unicode("\u3000\u00a0 x y\u2029\t"), "x y");
  EXPECT_EQ(velk::trim_unicode("\u200b"), "\u200b");  // zero width space is not white space
  EXPECT_EQ(velk::trim_unicode(" \n "), "");
  EXPECT_TRUE(velk::is_valid_utf8("中文 ok"));
  // Each of these byte strings is refused as malformed UTF-8.
  for (const char* bad : {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe4\xb8"}) EXPECT_FALSE(velk::is_valid_utf8(bad));
  // The invalid byte is replaced by a fixed three-byte sequence, and the bytes around it are kept.
  EXPECT_EQ(velk::utf8_lossy("a\xff"
                             "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
