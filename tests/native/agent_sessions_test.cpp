/*
 * Tests the per-folder agent session store, which is kept in agent-sessions.json in an isolated
 * user's config folder. The read and write commands are called either through the command table
 * (call) or directly. The tests check that writes merge under exact folder keys, and that the file
 * is pretty-printed with every object's keys sorted. They also check that an unusable file reads
 * as empty and is set aside under a .bad suffix before being replaced, and that a failed write
 * returns an error and stores nothing.
 */
#include <gtest/gtest.h>

#include "agent/sessions.hpp"
#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "test_support.hpp"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

class AgentSessionsTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: user, then app, then ctx. So the isolated user exists
  // before init_app runs in the constructor body.
  AgentSessionsTest() { velk::test::init_app(app); }
  fs::path file() const { return user.config_dir() / "agent-sessions.json"; }
  // Looks up the command by its exact name and runs it with ctx. The reply holds either the
  // command's JSON result or its error text.
  velk::Reply call(const char* name, json args) { return velk::run_command(*velk::find_command(name), args, ctx); }

  velk::test::IsolatedUser user;
  velk::App app;
  velk::CallContext ctx{app, {}};
};

TEST_F(AgentSessionsTest, StoresPerFolderWithSortedKeysAtEveryLevel) {
  // A folder never written reads as JSON null, not as an error.
  auto never = call("agent_sessions_read", {{"dir", "/never"}});
  ASSERT_TRUE(never.has_value());
  EXPECT_TRUE(never->is_null());

  // The page's records arrive with their own key order; the file sorts every object.
  json b_sessions = json::parse(R"([{"title":"t","key":"s1-5","lines":[{"text":"hi","role":"you"}]}])");
  ASSERT_TRUE(call("agent_sessions_write", {{"dir", "/b"}, {"sessions", b_sessions}}).has_value());
  ASSERT_TRUE(call("agent_sessions_write", {{"dir", "/a"}, {"sessions", json::array()}}).has_value());
  EXPECT_EQ(velk::test::read_text(file()),
            "{\n"
            "  \"/a\": [],\n"
            "  \"/b\": [\n"
            "    {\n"
            "      \"key\": \"s1-5\",\n"
            "      \"lines\": [\n"
            "        {\n"
            "          \"role\": \"you\",\n"
            "          \"text\": \"hi\"\n"
            "        }\n"
            "      ],\n"
            "      \"title\": \"t\"\n"
            "    }\n"
            "  ]\n"
            "}");
  auto b = call("agent_sessions_read", {{"dir", "/b"}});
  ASSERT_TRUE(b.has_value());
  // Round trip: the key-sorted stored copy compares equal to what was sent, because JSON object
  // equality does not depend on key order.
  EXPECT_EQ(json(*b), b_sessions);
  // Keys are exact: no normalising of the folder.
  EXPECT_TRUE(call("agent_sessions_read", {{"dir", "/b/"}})->is_null());

  // A later write replaces one folder's value and keeps the other's.
  ASSERT_TRUE(call("agent_sessions_write", {{"dir", "/b"}, {"sessions", nullptr}}).has_value());
  // Writing null stores null under the key rather than removing it, and "/a" is untouched.
  EXPECT_EQ(json::parse(velk::test::read_text(file())), json::parse(R"({"/a":[],"/b":null})"));
}

TEST_F(AgentSessionsTest, UnusableFileReadsAsEmptyAndIsReplacedByTheNextWrite) {
  // Four contents that cannot serve as the store: a top-level array, broken syntax, an object
  // preceded by extra leading bytes, and a lone invalid byte.
  for (const char* content : {"[1,2]", "{broken", "\xEF\xBB\xBF{\"/x\":1}", "\xff"}) {
    velk::test::write_text(file(), content);
    EXPECT_TRUE(velk::agent_sessions_read(app, "/x").is_null()) << content;
    ASSERT_TRUE(velk::agent_sessions_write(app, "/new", json::array({1})).has_value());
    EXPECT_EQ(velk::test::read_text(file()), "{\n  \"/new\": [\n    1\n  ]\n}") << content;
    // What was there is kept beside it, for the history of other workspaces it may hold.
    EXPECT_EQ(velk::test::read_text(fs::path(file()) += ".bad"), content);
  }
}

TEST_F(AgentSessionsTest, WriteFailureNamesTheStore) {
  // Making a non-empty directory at the store's own path means the file cannot be written.
  fs::create_directories(file() / "in the way");
  auto r = velk::agent_sessions_write(app, "/a", json::array());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("存不了会话记录：")) << r.error();
  // The message ends with the system's own text and its code in parentheses. The read afterwards
  // still finds nothing under "/a".
  EXPECT_TRUE(r.error().ends_with(")")) << r.error();  // the system's text with its code
  EXPECT_TRUE(velk::agent_sessions_read(app, "/a").is_null());
}

}  // namespace
