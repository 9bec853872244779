/*
 * Tests argument reading and command dispatch. ArgReader reads typed keys in call order, keeps
 * only the first error, and phrases it in a fixed shape. Commands are found by exact name, and
 * run_command checks arguments before the handler runs. parse_args refuses text that is not valid
 * JSON with a readable reason, and parse_facility_args limits nesting depth before parsing. A
 * small scanner reads the web page's TypeScript sources for invokeCommand calls, extracting each
 * literal command name and its top-level argument keys, and checks them against the command table
 * in both directions. Byte arrays can also be handed over beside the JSON in a ByteArgs map, where
 * they stand in for their key.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "lib/json_text.hpp"
#include "test_support.hpp"

using nlohmann::json;
using velk::ArgReader;

namespace {

// One reader run: the arguments, whether all reads should succeed, and the exact first error,
// empty when ok.
struct ArgCase {
  const char* name;
  json args;
  bool ok;
  const char* error;
};

TEST(ArgReader, ReadsEachKindAndNamesTheFirstBadKey) {
  // A number accepts a float. Bytes must be whole numbers from 0 to 255 in an array. A key present
  // as null counts as present for value, but a missing key fails.
  const ArgCase cases[] = {
      {"all present", json{{"s", "x"}, {"f", 1}, {"b", {0, 255}}, {"v", nullptr}}, true, ""},
      {"float accepted as number", json{{"s", "x"}, {"f", 1.5}, {"b", json::array()}, {"v", 1}}, true, ""},
      {"missing string", json{{"f", 1}, {"b", {1}}, {"v", 1}}, false,
       "invalid args `s` for command `cmd`: command cmd missing required key s"},
      {"number given as string", json{{"s", "x"}, {"f", "1"}, {"b", {1}}, {"v", 1}}, false,
       "invalid args `f` for command `cmd`: invalid type: string \"1\", expected f64"},
      {"byte 256", json{{"s", "x"}, {"f", 1}, {"b", {1, 256}}, {"v", 1}}, false,
       "invalid args `b` for command `cmd`: invalid value: integer `256`, expected u8"},
      {"negative byte", json{{"s", "x"}, {"f", 1}, {"b", {-1}}, {"v", 1}}, false,
       "invalid args `b` for command `cmd`: invalid value: integer `-1`, expected u8"},
      {"fractional byte", json{{"s", "x"}, {"f", 1}, {"b", {1.5}}, {"v", 1}}, false,
       "invalid args `b` for command `cmd`: invalid type: floating point `1.5`, expected u8"},
      {"bytes not an array", json{{"s", "x"}, {"f", 1}, {"b", "abc"}, {"v", 1}}, false,
       "invalid args `b` for command `cmd`: invalid type: string \"abc\", expected a sequence"},
      {"value missing, null is present", json{{"s", "x"}, {"f", 1}, {"b", {1}}}, false,
       "invalid args `v` for command `cmd`: command cmd missing required key v"},
      {"two missing: only the first is named", json{{"f", 1}}, false,
       "invalid args `s` for command `cmd`: command cmd missing required key s"},
  };
  // The reads run in the order s, f, b, v, so the error names the first bad key in that order, not
  // in the argument object's order.
  for (const ArgCase& c : cases) {
    ArgReader r("cmd", c.args);
    r.str("s");
    r.num("f");
    r.bytes("b");
    r.value("v");
    EXPECT_EQ(r.ok(), c.ok) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
}

// opt_str gives nullopt without error for a missing key or for null. Any other non-string sets the
// error.
TEST(ArgReader, OptionalStringTreatsMissingAndNullAlike) {
  const json none = json::object(), null_arg = {{"resume", nullptr}}, given = {{"resume", "abc"}},
             wrong = {{"resume", 3}};
  ArgReader a("cmd", none);
  EXPECT_FALSE(a.opt_str("resume").has_value());
  ArgReader b("cmd", null_arg);
  EXPECT_FALSE(b.opt_str("resume").has_value());
  ArgReader c("cmd", given);
  EXPECT_EQ(c.opt_str("resume"), "abc");
  ArgReader d("cmd", wrong);
  d.opt_str("resume");
  EXPECT_EQ(d.error(), "invalid args `resume` for command `cmd`: invalid type: integer `3`, expected a string");
  for (auto* r : {&a, &b, &c}) EXPECT_TRUE(r->ok());
}

TEST(CommandTable, LookupIsExactAndUnknownNamesAreNotFound) {
  EXPECT_NE(velk::find_command("config_load"), nullptr);
  // Lookup is case-sensitive and does not trim, so these near-misses are not found.
  EXPECT_EQ(velk::find_command("Config_load"), nullptr);
  EXPECT_EQ(velk::find_command("config_load "), nullptr);
  EXPECT_EQ(velk::command_not_found("Config_load"), "Command Config_load not found");
}

TEST(CommandTable, ArgumentErrorsStopBeforeTheHandlerRuns) {
  velk::test::IsolatedUser user;
  velk::test::TempDir dir;
  velk::App app;
  velk::test::init_app(app);
  velk::CallContext ctx{app, {}};
  auto target = dir / "out.bin";
  auto r =
      velk::run_command(*velk::find_command("file_save"), json{{"path", target.string()}, {"bytes", {1, 2, 256}}}, ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "invalid args `bytes` for command `file_save`: invalid value: integer `256`, expected u8");
  EXPECT_FALSE(std::filesystem::exists(target));

  // These arguments pass the checks, and the handler's answer is JSON null.
  auto chrome = velk::run_command(*velk::find_command("window_chrome"), json{{"caption", "zz"}, {"text", "#12"}}, ctx);
  ASSERT_TRUE(chrome.has_value());
  EXPECT_TRUE(chrome->is_null());
}

TEST(CommandTable, ArgumentsThatAreNotJsonAreRefusedSayingSo) {
  struct Case {
    const char* text;
    const char* why;  // part of the refusal; empty when the text parses
  } cases[] = {
      {R"({"dir":"/w","sessions":[]})", ""},
      {R"({"dir":"/w","sessions":[{"text":"\ud800"}]})", "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {R"({"dir":"/w","sessions":[{"text":"\udc00"}]})", "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
      {R"({"dir":"/w",)", "syntax error"},
      {"{\"dir\":\"\xff\"}", "invalid string"},
  };
  for (const Case& c : cases) {
    auto r = velk::parse_args("agent_sessions_write", c.text);
    // An empty why marks text that must parse.
    if (*c.why == '\0') {
      EXPECT_TRUE(r.has_value()) << c.text;
      continue;
    }
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_TRUE(r.error().starts_with("invalid args for command `agent_sessions_write`: not valid JSON: "))
        << r.error();
    EXPECT_NE(r.error().find(c.why), std::string::npos) << r.error();
    // The JSON library's exception name must not leak into the message.
    EXPECT_EQ(r.error().find("json.exception"), std::string::npos) << r.error();
  }
}

// The page's calls as its sources write them: invokeCommand('name', { key, key: value, ... }).
struct PageCall {
  // file is relative to the scanned root. name is the literal command name, or "?" when it is not
  // a literal.
  std::string file, name;
  std::vector<std::string> keys;
  std::string problem;  // why the call could not be read as literal name and keys
};

// Returns the index of the first non-space character at or after i, or s.size() if there is none.
std::size_t skip_blank(const std::string& s, std::size_t i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

// ASCII letters, digits, underscore and dollar sign; used both for key names and to reject a match
// inside a longer identifier.
bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Top-level keys of the object literal opening at s[i] == '{'; nested values are skipped.
std::vector<std::string> object_keys(const std::string& s, std::size_t i, std::string& problem) {
  std::vector<std::string> keys;
  // Braces, parentheses and brackets share one depth counter, so nested values, calls and arrays
  // are skipped until the depth returns to 1.
  int depth = 0;
  // True right after the opening brace or a comma at depth 1. The next non-space character there
  // starts a key.
  bool at_member = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    // Quoted and template strings are skipped whole, including backslash escapes, so brackets or
    // commas inside them do not count.
    if (c == '\'' || c == '"' || c == '`') {
      for (++i; i < s.size() && s[i] != c; ++i)
        if (s[i] == '\\') ++i;
      continue;
    }
    if (c == '{' || c == '(' || c == '[') {
      if (++depth == 1) at_member = true;
      continue;
    }
    if (c == '}' || c == ')' || c == ']') {
      if (--depth == 0) return keys;
      continue;
    }
    if (depth != 1) continue;
    if (c == ',') {
      at_member = true;
    } else if (at_member && !std::isspace(static_cast<unsigned char>(c))) {
      at_member = false;
      // A spread copies keys the scanner cannot see, so it is reported rather than guessed.
      if (s.compare(i, 3, "...") == 0) {
        problem = "a spread argument object";
        return keys;
      }
      std::size_t end = i;
      while (end < s.size() && ident_char(s[end])) ++end;
      keys.push_back(s.substr(i, end - i));
      // Leaves i on the key's last character, so the loop's ++i lands just after it.
      i = end - 1;
    }
  }
  // The text ended before the object's closing brace.
  problem = "an unclosed argument object";
  return keys;
}

std::vector<PageCall> page_calls(const std::filesystem::path& root) {
  std::vector<PageCall> calls;
  const std::string word = "invokeCommand";
  // Every .ts and .tsx file under root is read, except files whose name contains ".test.".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    bool source = name.ends_with(".ts") || name.ends_with(".tsx");
    if (!entry.is_regular_file() || !source || name.find(".test.") != std::string::npos) continue;
    // Files directly in a folder named shell hold the wrapper itself, whose own call passes a
    // parameter rather than a literal.
    const bool shell = entry.path().parent_path().filename() == "shell";
    const std::string text = velk::test::read_text(entry.path());
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      // Skips matches that are only the tail of a longer identifier.
      if (at > 0 && ident_char(text[at - 1])) continue;
      std::size_t i = skip_blank(text, at + word.size());
      // Skips a generic type argument list such as <T>, counting angle brackets. A '>' preceded by
      // '=' belongs to an arrow and is not counted.
      if (i < text.size() && text[i] == '<')
        for (int depth = 0; i < text.size(); ++i) {
          if (text[i] == '<') ++depth;
          if (text[i] == '>' && text[i - 1] != '=' && --depth == 0) break;
        }
      i = skip_blank(text, i + (i < text.size() && text[i] == '>'));
      // Without an opening parenthesis after the word, this is an import or a mention, not a call.
      if (i >= text.size() || text[i] != '(') continue;  // an import or a mention, not a call
      i = skip_blank(text, i + 1);
      PageCall call{entry.path().lexically_relative(root).string(), {}, {}, {}};
      if (i >= text.size() || (text[i] != '\'' && text[i] != '"')) {
        // The wrapper itself passes its parameter on; every other call names its command.
        if (!shell) calls.push_back({call.file, "?", {}, "a command name that is not a literal"});
        continue;
      }
      // The name runs to the next quote of the same kind. Escapes inside the name are not handled.
      std::size_t close = text.find(text[i], i + 1);
      call.name = text.substr(i + 1, close - i - 1);
      i = skip_blank(text, close + 1);
      // A second argument, when present, must be an object literal for its keys to be checked.
      if (text[i] == ',') {
        i = skip_blank(text, i + 1);
        if (text[i] == '{')
          call.keys = object_keys(text, i, call.problem);
        else
          call.problem = "arguments that are not an object literal";
      }
      calls.push_back(std::move(call));
    }
  }
  return calls;
}

// Checks four things for each page call: it was read cleanly, it names a known command, it gives
// no key twice, and it includes every required argument with no keys the table lacks. It also
// checks that every table command except image_delete is called somewhere.
TEST(CommandTable, ThePageCallsEveryCommandWithTheTablesArgumentNames) {
  const auto calls = page_calls(std::filesystem::path(VELK_SOURCE_DIR) / "web" / "src");
  std::set<std::string_view> called;
  for (const PageCall& call : calls) {
    SCOPED_TRACE(call.file + ": " + call.name);
    EXPECT_EQ(call.problem, "");
    const velk::CommandEntry* entry = velk::find_command(call.name);
    ASSERT_NE(entry, nullptr) << "the page calls a command the table lacks";
    called.insert(entry->name);
    std::set<std::string> sent(call.keys.begin(), call.keys.end());
    EXPECT_EQ(sent.size(), call.keys.size()) << "a key given twice";
    for (const velk::ArgSlot& arg : entry->args()) {
      // Optional arguments may be left out of a call.
      if (!velk::is_optional(arg.kind)) {
        EXPECT_TRUE(sent.contains(std::string(arg.key))) << "missing " << arg.key;
      }
      // Each table key is removed whatever its kind, so anything left in sent is unknown to the
      // table.
      sent.erase(std::string(arg.key));
    }
    for (const std::string& extra : sent) ADD_FAILURE() << "the table has no argument " << extra;
  }
  // The page deletes images with entry_delete; image_delete is served all the same.
  std::set<std::string_view> uncalled;
  for (const velk::CommandEntry& entry : velk::command_table())
    if (!called.contains(entry.name)) uncalled.insert(entry.name);
  EXPECT_EQ(uncalled, (std::set<std::string_view>{"image_delete"}));
}

// For example, nested(3) gives "[[[1]]]".
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(ParseArgs, RefusesDeepNestingBeforeParsingAndReadsTheRest) {
  const int limit = velk::kMaxJsonDepth;
  auto deep = velk::parse_facility_args(R"({"dir":"d","prefs":)" + nested(100000) + "}");
  ASSERT_FALSE(deep.has_value());
  // The 100000-deep input is refused with a depth message before parsing.
  EXPECT_EQ(deep.error(), "arguments nested deeper than 512 levels");
  // The outer object counts as one level. nested(limit) therefore makes limit + 1 levels and is
  // refused, while nested(limit - 1) makes exactly limit levels and is read.
  EXPECT_FALSE(velk::parse_facility_args(R"({"v":)" + nested(limit) + "}").has_value());
  auto at_limit = velk::parse_facility_args(R"({"v":)" + nested(limit - 1) + "}");
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_TRUE((*at_limit)["v"].is_array());
  // Text that is not JSON reads as an empty object here, not as an error.
  EXPECT_EQ(*velk::parse_facility_args("not json"), json::object());
  // Brackets inside a string do not count toward the depth.
  EXPECT_EQ(*velk::parse_facility_args(R"({"a":"[[[["})"), (json{{"a", "[[[["}}));
}

TEST(CommandTable, AStoreNestedTooDeepIsStartedAfresh) {
  velk::test::IsolatedUser user;
  velk::App app;
  velk::test::init_app(app);
  velk::CallContext ctx{app, {}};
  // A stored file deeper than the limit (written by hand) reads as unreadable, not as a value
  // to copy and rewrite: the next write starts afresh.
  velk::test::write_text(user.config_dir() / "prefs.json", R"({"/tmp/other":)" + nested(100000) + "}");
  auto r = velk::run_command(*velk::find_command("prefs_write"), json{{"dir", "/tmp/ws"}, {"prefs", {{"a", 1}}}}, ctx);
  ASSERT_TRUE(r.has_value()) << r.error();
  // Only the newly written folder remains, because the deep entry was not kept.
  EXPECT_EQ(velk::test::read_text(user.config_dir() / "prefs.json"), "{\n  \"/tmp/ws\": {\n    \"a\": 1\n  }\n}");
}

TEST(ArgReader, ByteArraysHandedOverApartStandForTheirKey) {
  // About 3 MiB plus 7 bytes, filled with a varying pattern so that misplaced or dropped bytes
  // would show.
  std::vector<std::uint8_t> large(3 * 1024 * 1024 + 7);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  const std::vector<std::vector<std::uint8_t>> cases = {{}, {0}, {255}, {0, 255, 0, 1, 254}, large};
  const json args = {{"path", "p"}, {"bytes", json::array()}};
  for (const auto& bytes : cases) {
    velk::ByteArgs side{{"bytes", bytes}};
    // The side map's entry replaces the inline empty array for its key.
    ArgReader r("file_save", args, &side);
    EXPECT_EQ(r.str("path"), "p");
    EXPECT_EQ(r.bytes("bytes"), bytes) << bytes.size();
    EXPECT_TRUE(r.ok());
  }
  // Every other reader sees the same value the inline array would be.
  velk::ByteArgs side{{"bytes", {0, 255}}};
  ArgReader v("cmd", args, &side);
  // value() returns the side bytes as a JSON array of numbers.
  EXPECT_EQ(v.value("bytes"), (json{0, 255}));
  ArgReader s("cmd", args, &side);
  s.str("bytes");
  // str() sees the side bytes as a sequence and reports a type error.
  EXPECT_EQ(s.error(), "invalid args `bytes` for command `cmd`: invalid type: sequence, expected a string");
  // After the first bad key nothing more is read.
  ArgReader after("cmd", json::object(), &side);
  after.str("missing");
  // Once missing has failed, bytes returns empty even though the side map holds data for that key.
  EXPECT_TRUE(after.bytes("bytes").empty());
}

TEST(CommandTable, FileSaveWritesHandedOverBytesIntact) {
  velk::test::IsolatedUser user;
  velk::test::TempDir dir;
  velk::App app;
  velk::test::init_app(app);
  velk::CallContext ctx{app, {}};
  std::string every;
  // 300 rounds of all 256 byte values makes 76800 bytes.
  for (int round = 0; round < 300; ++round)
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& content : {std::string(), std::string("\0\xff", 2), every}) {
    auto target = dir / ("out-" + std::to_string(content.size()) + ".bin");
    velk::ByteArgs side{{"bytes", std::vector<std::uint8_t>(content.begin(), content.end())}};
    // The inline empty array is only a placeholder. The handler writes the side bytes, which must
    // land on disk unchanged, including NUL and 0xff.
    auto r = velk::run_command(*velk::find_command("file_save"),
                               json{{"path", target.string()}, {"bytes", json::array()}}, ctx, &side);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(velk::test::read_text(target), content) << content.size();
  }
}

}  // namespace
