#include <gtest/gtest.h>

#include "lib/dispatch.hpp"
#include "lib/json_text.hpp"
#include "test_support.hpp"

using nlohmann::json;
using velk::ArgReader;

namespace {

struct ArgCase {
  const char* name;
  json args;
  bool ok;
  const char* error;
};

TEST(ArgReader, ReadsEachKindAndNamesTheFirstBadKey) {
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
  auto r = velk::run_command(*velk::find_command("file_save"),
                             json{{"path", target.string()}, {"bytes", {1, 2, 256}}}, ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "invalid args `bytes` for command `file_save`: invalid value: integer `256`, expected u8");
  EXPECT_FALSE(std::filesystem::exists(target));

  auto chrome = velk::run_command(*velk::find_command("window_chrome"), json{{"caption", "zz"}, {"text", "#12"}}, ctx);
  ASSERT_TRUE(chrome.has_value());
  EXPECT_TRUE(chrome->is_null());
}

std::string nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

TEST(ParseArgs, RefusesDeepNestingBeforeParsingAndReadsTheRest) {
  const int limit = velk::kMaxJsonDepth;
  auto deep = velk::parse_args(R"({"dir":"d","prefs":)" + nested(100000) + "}");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error(), "arguments nested deeper than 512 levels");
  EXPECT_FALSE(velk::parse_args(R"({"v":)" + nested(limit) + "}").has_value());
  auto at_limit = velk::parse_args(R"({"v":)" + nested(limit - 1) + "}");
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_TRUE((*at_limit)["v"].is_array());
  EXPECT_EQ(*velk::parse_args("not json"), json::object());
  EXPECT_EQ(*velk::parse_args(R"({"a":"[[[["})"), (json{{"a", "[[[["}}));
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
  EXPECT_EQ(velk::test::read_text(user.config_dir() / "prefs.json"), "{\n  \"/tmp/ws\": {\n    \"a\": 1\n  }\n}");
}

TEST(ArgReader, ByteArraysHandedOverApartStandForTheirKey) {
  std::vector<std::uint8_t> large(3 * 1024 * 1024 + 7);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
  const std::vector<std::vector<std::uint8_t>> cases = {{}, {0}, {255}, {0, 255, 0, 1, 254}, large};
  const json args = {{"path", "p"}, {"bytes", json::array()}};
  for (const auto& bytes : cases) {
    velk::ByteArgs side{{"bytes", bytes}};
    ArgReader r("file_save", args, &side);
    EXPECT_EQ(r.str("path"), "p");
    EXPECT_EQ(r.bytes("bytes"), bytes) << bytes.size();
    EXPECT_TRUE(r.ok());
  }
  // Every other reader sees the same value the inline array would be.
  velk::ByteArgs side{{"bytes", {0, 255}}};
  ArgReader v("cmd", args, &side);
  EXPECT_EQ(v.value("bytes"), (json{0, 255}));
  ArgReader s("cmd", args, &side);
  s.str("bytes");
  EXPECT_EQ(s.error(), "invalid args `bytes` for command `cmd`: invalid type: sequence, expected a string");
  // After the first bad key nothing more is read.
  ArgReader after("cmd", json::object(), &side);
  after.str("missing");
  EXPECT_TRUE(after.bytes("bytes").empty());
}

TEST(CommandTable, FileSaveWritesHandedOverBytesIntact) {
  velk::test::IsolatedUser user;
  velk::test::TempDir dir;
  velk::App app;
  velk::test::init_app(app);
  velk::CallContext ctx{app, {}};
  std::string every;
  for (int round = 0; round < 300; ++round)
    for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& content : {std::string(), std::string("\0\xff", 2), every}) {
    auto target = dir / ("out-" + std::to_string(content.size()) + ".bin");
    velk::ByteArgs side{{"bytes", std::vector<std::uint8_t>(content.begin(), content.end())}};
    auto r = velk::run_command(*velk::find_command("file_save"),
                               json{{"path", target.string()}, {"bytes", json::array()}}, ctx, &side);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(velk::test::read_text(target), content) << content.size();
  }
}

}  // namespace
