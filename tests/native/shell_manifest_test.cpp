/*
 * Checks that the shipped manifest and capabilities list parse into the expected window, version
 * and updater settings, and that the parsers reject broken input: updater settings with a missing
 * or bad field, degenerate signing keys, malformed versions and grants for unknown operations.
 * Every test that reads a shipped file goes through source_file, so the build must define
 * VELK_SOURCE_DIR. The capability cases call check_call with a window label, a flag, a facility,
 * an operation and a URL. The last test runs agent_run through run_command with the raw argument
 * text placed in the call context.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sodium.h>

#include "app/command_table.hpp"
#include "lib/dispatch.hpp"
#include "shell/capabilities.hpp"
#include "shell/manifest.hpp"
#include "test_support.hpp"

namespace {

using nlohmann::json;
using velk::test::read_text;

// Reads a file under VELK_SOURCE_DIR, so these tests check the manifest files as they sit in the
// source tree.
std::string source_file(const char* rel) { return read_text(std::filesystem::path(VELK_SOURCE_DIR) / rel); }

TEST(Manifest, ShippedManifestHoldsTheWindowAndUpdaterSettings) {
  auto m = velk::shell::parse_manifest(source_file("manifest/manifest.json"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->product_name, "TovoEditor");
  EXPECT_EQ(m->identifier, "com.velk-editor.app");
  EXPECT_EQ(m->version.major, 0);
  EXPECT_EQ(m->version.minor, 1);
  EXPECT_EQ(m->version.patch, 3);
  EXPECT_EQ(m->window.label, "main");
  EXPECT_EQ(m->window.title, "TovoEditor");
  EXPECT_EQ(std::pair(m->window.width, m->window.height), std::pair(1440, 900));
  EXPECT_EQ(std::pair(m->window.min_width, m->window.min_height), std::pair(900, 600));
  auto u = velk::shell::parse_updater_settings(m->updater);
  ASSERT_TRUE(u) << u.error();
  EXPECT_EQ(u->pubkey.size(), 152u);
  EXPECT_TRUE(u->endpoints.at(0).ends_with("/releases/latest/download/latest.json"));
  EXPECT_EQ(u->install_mode, "passive");
}

TEST(Manifest, EveryBundleIconIsShippedAndTheWindowIconIs32By32) {
  json doc = json::parse(source_file("manifest/manifest.json"));
  const json want = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                     "icons/icon.ico"};
  EXPECT_EQ(doc["bundle"]["icon"], want);
  for (const json& rel : want)
    EXPECT_TRUE(
        std::filesystem::is_regular_file(std::filesystem::path(VELK_SOURCE_DIR) / "manifest" / rel.get<std::string>()))
        << rel;
  // The PNG header's width and height, big-endian, right after the IHDR tag.
  std::string png = source_file("manifest/icons/32x32.png");
  // The two size fields end at byte 24, so shorter data would make be32 read past the end.
  ASSERT_GE(png.size(), 24u);
  // Each char is cast through uint8_t before shifting so a byte above 0x7f is not sign-extended
  // into the high bits; bytes 00 00 00 20 give 32.
  auto be32 = [&](size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(std::pair(be32(16), be32(20)), std::pair(32u, 32u));
}

TEST(Manifest, MissingOrMalformedUpdaterSettingsFailStartUp) {
  auto good = velk::shell::parse_manifest(source_file("manifest/manifest.json"))->updater;
  // without and with copy the working updater object, so each case differs from settings that
  // parse by exactly one key.
  auto without = [&](const char* key) {
    json u = good;
    u.erase(key);
    return u;
  };
  auto with = [&](const char* key, json v) {
    json u = good;
    u[key] = std::move(v);
    return u;
  };
  const std::pair<const char*, json> cases[] = {
      {"absent", json()},
      {"no endpoints", without("endpoints")},
      {"empty endpoints", with("endpoints", json::array())},
      {"plain http endpoint", with("endpoints", {"http://example.invalid/latest.json"})},
      {"no key", without("pubkey")},
      {"key not base64", with("pubkey", "not base64!")},
      {"base64 but not a key file", with("pubkey", "aGVsbG8gd29ybGQ=")},
      {"unknown install mode", with("windows", {{"installMode", "loud"}})},
  };
  // Only failure is required here; the error text is not compared.
  for (auto& [name, u] : cases) EXPECT_FALSE(velk::shell::parse_updater_settings(u)) << name;
}

std::string base64(std::string_view bytes) {
  // sodium_base64_ENCODED_LEN counts the terminating NUL that sodium_bin2base64 writes, which is
  // why the result is shortened by one byte below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

TEST(Manifest, DegenerateUpdaterKeysFailStartUp) {
  auto good = velk::shell::parse_manifest(source_file("manifest/manifest.json"))->updater;
  // Builds the key in two layers: the 32 key bytes follow a fixed ten-byte prefix and are
  // base64-encoded onto a comment line, and that whole text is base64-encoded again, so only the
  // key bytes differ from case to case.
  auto with_key = [&](std::string key) {
    json u = good;
    u["pubkey"] = base64("untrusted comment: minisign public key\n" + base64("Ed12345678" + key) + "\n");
    return u;
  };
  // Holds 31 bytes of 0xff, and the cases take 30 of them, so each case's key is 32 bytes long.
  std::string ff(31, '\xff');
  const std::pair<const char*, std::string> cases[] = {
      {"identity", std::string("\x01") + std::string(31, '\0')},
      {"all zero", std::string(32, '\0')},
      {"identity, sign bit set", std::string("\x01") + std::string(30, '\0') + "\x80"},
      {"order 2 (p - 1)", "\xec" + ff.substr(0, 30) + "\x7f"},
      {"y = p + 1, not canonical", "\xee" + ff.substr(0, 30) + "\x7f"},
      {"y = p + 3, not canonical", "\xf0" + ff.substr(0, 30) + "\x7f"},
      {"no point (y = 2)", std::string("\x02") + std::string(31, '\0')},
  };
  // Every case must fail with this one message, so the parser has to reach the key check itself
  // instead of stopping on the layout around the key.
  for (auto& [name, key] : cases) {
    auto u = velk::shell::parse_updater_settings(with_key(key));
    ASSERT_FALSE(u) << name;
    EXPECT_EQ(u.error(), "updater: `pubkey` is not a valid Ed25519 public key") << name;
  }
}

TEST(Manifest, VersionsParseAsSemver) {
  EXPECT_TRUE(velk::shell::parse_semver("1.2.3-beta.1+build.5"));
  // The rejects cover too few or too many parts, a leading zero, a prefix, empty text, and numbers
  // too big for 32 bits (4294967296 is 2^32).
  for (const char* bad : {"1.2", "01.2.3", "1.2.3.4", "v1.2.3", "", "99999999999.0.0", "1.0.4294967296"})
    EXPECT_FALSE(velk::shell::parse_semver(bad)) << bad;
}

TEST(Capabilities, ShippedListGrantsWhatThePageUsesAndNothingElse) {
  auto caps = velk::shell::parse_capabilities(source_file("manifest/capabilities.json"));
  ASSERT_TRUE(caps) << caps.error();
  struct Case {
    const char* facility;
    const char* op;
    const char* url;
    bool allowed;
  } cases[] = {
      {"process", "restart", "", true},
      {"process", "exit", "", false},
      {"clipboard", "read_text", "", true},
      {"clipboard", "write_text", "", false},
      {"opener", "open_url", "https://example.com/", true},
      {"opener", "open_url", "HTTP://example.com/", true},
      {"opener", "open_url", "mailto:a@b.c", true},
      {"opener", "open_url", "tel:123", true},
      {"opener", "open_url", "file:///etc/passwd", false},
      {"opener", "open_url", "javascript:alert(1)", false},
      {"opener", "reveal_item_in_dir", "", false},
      {"http", "fetch_send", "http://127.0.0.1:1/x", true},
      {"http", "fetch_send", "ftp://127.0.0.1/x", false},
      {"http", "fetch_send", "file:///etc/passwd", false},
      {"dialog", "open", "", true},
      {"dialog", "save", "", true},
      {"dialog", "message", "", true},
      {"window", "start_dragging", "", true},
      {"updater", "check", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velk::shell::check_call(*caps, "main", true, c.facility, c.op, c.url).has_value(), c.allowed)
        << c.facility << "|" << c.op << " " << c.url;
  // Only the main window's local page holds the grants.
  EXPECT_FALSE(velk::shell::check_call(*caps, "other", true, "process", "restart", ""));
  // The same grant with the flag false is refused, as is any other window label.
  EXPECT_FALSE(velk::shell::check_call(*caps, "main", false, "process", "restart", ""));
  auto ftp = velk::shell::check_call(*caps, "main", true, "http", "fetch_send", "ftp://h/x");
  // The refusal names the facility and operation joined by "|", followed by the scheme that was
  // not allowed.
  EXPECT_EQ(ftp.error(), "http|fetch_send refused: the scheme `ftp` is not allowed");
}

TEST(Capabilities, AListGrantingAnUnknownOperationIsRejected) {
  // An operation the shell does not know makes the whole list fail to parse, rather than that one
  // grant being dropped.
  EXPECT_FALSE(velk::shell::parse_capabilities(R"({"windows":["main"],"grants":{"process":["launch_missiles"]}})"));
  // Operations the shell does not serve at all: events reach the page without a call.
  for (const char* grants : {R"({"event":["listen"]})", R"({"dialog":["confirm"]})"})
    EXPECT_FALSE(velk::shell::parse_capabilities(fmt::format(R"({{"windows":["main"],"grants":{}}})", grants)))
        << grants;
}

TEST(CommandTable, RepeatedRunOptionFieldIsRefusedFromTheRawText) {
  velk::test::IsolatedUser user;
  velk::App app;
  velk::test::init_app(app);
  // nlohmann's parse keeps only one value for the repeated "model" key, so the duplicate can be
  // seen only in the raw text.
  const std::string raw = R"({"dir":"/nonexistent","kind":"claude","prompt":"x","opts":{"model":"a","model":"b"}})";
  json args = json::parse(raw);
  // The raw text goes in as the context's third member, which is how run_command can see the
  // repeated field that args no longer holds.
  velk::CallContext ctx{app, {}, raw};
  auto r = velk::run_command(*velk::find_command("agent_run"), args, ctx);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid args `opts` for command `agent_run`: duplicate field `model`");
}

}  // namespace
