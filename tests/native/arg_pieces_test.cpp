#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/arg_pieces.hpp"

using velk::shell::ArgPieceLimits;
using velk::shell::ArgPieces;

namespace {

// Cuts `text` into pieces of `size` bytes and hands all but the last to `joiner` as call `id`;
// returns the last, which travels with the call itself.
std::string put_cut(ArgPieces& joiner, const std::string& id, const std::string& text, std::size_t size,
                    std::int64_t now = 0) {
  std::size_t index = 0, at = 0;
  for (; text.size() - at > size; at += size) EXPECT_TRUE(joiner.put_text(id, index++, text.substr(at, size), now));
  return text.substr(at);
}

TEST(ArgPieces, JoinedArgumentsEqualTheOneMessageForm) {
  nlohmann::json args = {{"dir", "/w"}, {"id", "长文.md"}, {"baseUpdatedAt", 1.5}};
  std::string content;
  for (int i = 0; content.size() < 100000; i++) content += "中文 \"引号\" back\\slash\n😀 " + std::to_string(i);
  args["content"] = content;
  const std::string whole = args.dump();
  for (std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, whole.size() - 1}) {
    ArgPieces joiner;
    std::string last = put_cut(joiner, "1", whole, size);
    auto joined = joiner.take("1", (whole.size() - last.size()) / size, last);
    ASSERT_TRUE(joined) << size;
    EXPECT_EQ(joined->text, whole) << size;
    EXPECT_EQ(nlohmann::json::parse(joined->text)["content"], content) << size;
    EXPECT_EQ(joiner.open(), 0u);
    EXPECT_EQ(joiner.held(), 0u);
  }
}

TEST(ArgPieces, BytesArriveBesideTheTextUnderTheirKeys) {
  ArgPieces joiner;
  const std::vector<std::uint8_t> a = {0, 1, 2, 255}, b = {9};
  ASSERT_TRUE(joiner.put_bytes("7", 0, "bytes", 5, std::span(a).first(2), 0));
  ASSERT_TRUE(joiner.put_text("7", 1, R"({"path":"/x",)", 0));
  ASSERT_TRUE(joiner.put_bytes("7", 2, "bytes", 5, std::span(a).subspan(2), 0));
  ASSERT_TRUE(joiner.put_bytes("7", 3, "other", 1, b, 0));
  auto joined = joiner.take("7", 4, R"("bytes":[],"other":[]})");
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->text, R"({"path":"/x","bytes":[],"other":[]})");
  EXPECT_EQ(joined->bytes.at("bytes"), a);
  EXPECT_EQ(joined->bytes.at("other"), b);
}

TEST(ArgPieces, RefusesMalformedStreamsAndFreesWhatTheyHeld) {
  struct Case {
    const char* name;
    std::vector<std::size_t> indexes;  // the pieces put, in this order, each of 10 bytes
    std::size_t told;                  // how many pieces the call says came before it
  };
  const Case cases[] = {
      {"a piece skipped", {0, 2}, 3},       {"a piece twice", {0, 1, 1}, 3}, {"out of order", {0, 2, 1}, 3},
      {"restarted", {0, 1, 0}, 3},          {"no start", {1, 2}, 3},         {"the call counts more", {0, 1}, 3},
      {"the call counts fewer", {0, 1}, 1}, {"no pieces at all", {}, 2},
  };
  for (const Case& c : cases) {
    ArgPieces joiner;
    for (std::size_t i : c.indexes) joiner.put_text("1", i, "0123456789", 0);
    EXPECT_EQ(joiner.take("1", c.told, "}").error(), "arguments arrived incomplete") << c.name;
    EXPECT_EQ(joiner.open(), 0u) << c.name;
    EXPECT_EQ(joiner.held(), 0u) << c.name;
    // A later well-formed stream of the same id is taken again.
    std::string last = put_cut(joiner, "1", R"({"a":"0123456789"})", 5);
    EXPECT_EQ(joiner.take("1", 3, last)->text, R"({"a":"0123456789"})") << c.name;
  }
}

TEST(ArgPieces, KeepsToItsLimits) {
  ArgPieces joiner(ArgPieceLimits{.max_bytes = 100, .max_streams = 2, .idle_ms = 1000});
  // Too large: the piece that crosses the limit drops its stream; other streams keep theirs.
  ASSERT_TRUE(joiner.put_text("a", 0, std::string(40, 'a'), 0));
  ASSERT_TRUE(joiner.put_text("b", 0, std::string(50, 'b'), 0));
  EXPECT_FALSE(joiner.put_text("a", 1, std::string(11, 'a'), 0));
  EXPECT_EQ(joiner.held(), 50u);
  EXPECT_FALSE(joiner.put_text("a", 2, "a", 0));  // nothing more of a dropped stream is taken
  EXPECT_FALSE(joiner.take("a", 3, "").has_value());
  // The last piece counts too.
  EXPECT_FALSE(joiner.take("b", 1, std::string(51, 'b')).has_value());
  EXPECT_EQ(joiner.held(), 0u);
  // Byte arrays count as what they hold.
  const std::vector<std::uint8_t> bytes(60, 1);
  ASSERT_TRUE(joiner.put_bytes("c", 0, "k", 120, bytes, 0));
  EXPECT_FALSE(joiner.put_bytes("c", 1, "k", 120, bytes, 0));
  EXPECT_EQ(joiner.open(), 0u);

  // Too many open at once: the newest is refused.
  ASSERT_TRUE(joiner.put_text("d", 0, "d", 0));
  ASSERT_TRUE(joiner.put_text("e", 0, "e", 0));
  EXPECT_FALSE(joiner.put_text("f", 0, "f", 0));
  EXPECT_EQ(joiner.open(), 2u);

  // Abandoned: a stream idle past the limit is dropped, at the next piece or on its own.
  ASSERT_TRUE(joiner.put_text("d", 1, "d", 900));
  EXPECT_EQ(joiner.expire(1500), 1u);  // "e" had nothing since 0
  EXPECT_EQ(joiner.open(), 1u);
  EXPECT_FALSE(joiner.put_text("e", 1, "e", 1500));
  ASSERT_TRUE(joiner.put_text("g", 0, "g", 2000));  // opening "g" at 2000 drops "d", idle since 900
  EXPECT_EQ(joiner.open(), 1u);
  EXPECT_EQ(joiner.held(), 1u);
  joiner.clear();
  EXPECT_EQ(joiner.open(), 0u);
  EXPECT_EQ(joiner.held(), 0u);
}

}  // namespace
