#include <gtest/gtest.h>

#include "lib/dispatch.hpp"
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

}  // namespace
