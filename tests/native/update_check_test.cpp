/*
 * Tests the update check's version and manifest parsing. Version strings are parsed into semantic
 * versions and compared by precedence. Each comparison is checked in both directions. A manifest's
 * JSON is read for the package of one named platform. A set of bad manifests checks that each one
 * is refused with its own specific message.
 */
#include <gtest/gtest.h>

#include "update/update_check.hpp"

namespace {

using velk::shell::compare_versions;
using velk::shell::parse_semver;
using velk::shell::parse_update_manifest;

int cmp(std::string_view a, std::string_view b) {
  auto x = parse_semver(a), y = parse_semver(b);
  EXPECT_TRUE(x && y) << a << " " << b;
  int c = compare_versions(*x, *y);
  // The sign is normalized to -1, 0 or 1, so a comparison that returns any magnitude still matches
  // the expected values.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

TEST(UpdateVersions, SemanticPrecedence) {
  struct Case {
    const char *a, *b;
    int want;
  } cases[] = {
      {"0.1.3", "0.1.3", 0},
      {"0.1.4", "0.1.3", 1},
      {"0.2.0", "0.1.9", 1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.10", "0.1.9", 1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-beta", "1.0.0-alpha", 1},
      {"1.0.0+build.5", "1.0.0", 0},
      {"1.0.0-rc.1+b", "1.0.0-rc.1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the pair must negate the result, which checks that the comparison is antisymmetric.
    EXPECT_EQ(cmp(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

TEST(UpdateManifest, ReadsThisPlatformsPackage) {
  auto offer = parse_update_manifest(R"({
    "version": "v0.2.0", "notes": "  修复若干问题\n", "pub_date": "2026-09-21T08:00:00Z",
    "platforms": {
      "linux-x86_64": {"url": "https://example.invalid/a.AppImage.tar.gz", "signature": "c2ln"},
      "windows-x86_64": {"url": "https://example.invalid/a-setup.exe", "signature": "c2lnMg=="}
    }})",
                                     "windows-x86_64");
  ASSERT_TRUE(offer) << offer.error();
  // A leading "v" is dropped from the version, while notes are kept exactly as written.
  EXPECT_EQ(offer->version, "0.2.0");
  EXPECT_EQ(offer->notes, "  修复若干问题\n");  // trimming is the page's
  EXPECT_EQ(offer->date, "2026-09-21T08:00:00Z");
  EXPECT_EQ(offer->url, "https://example.invalid/a-setup.exe");
  EXPECT_EQ(offer->signature, "c2lnMg==");

  // notes and pub_date are optional, and each defaults to empty text.
  auto bare =
      parse_update_manifest(R"({"version":"1.0.0","platforms":{"p":{"url":"https://h/x","signature":"s"}}})", "p");
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->notes, "");
  EXPECT_EQ(bare->date, "");
}

TEST(UpdateManifest, RejectsWhatCannotBeInstalledSafely) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[1,2]", "更新清单无效：不是 JSON 对象"},
      {"{", "更新清单无效：不是 JSON 对象"},
      {R"({"platforms":{}})", "更新清单无效：缺少 version"},
      {R"({"version":"1.0","platforms":{}})", "更新清单无效：version 不是语义化版本号"},
      {R"({"version":"1.0.0","notes":5,"platforms":{}})", "更新清单无效：notes 或 pub_date 不是文本"},
      {R"({"version":"1.0.0"})", "更新清单无效：缺少 platforms"},
      {R"({"version":"1.0.0","platforms":{"other":{}}})", "更新清单里没有本机（p）可用的安装包"},
      {R"({"version":"1.0.0","platforms":{"p":{"url":"http://h/x","signature":"s"}}})",
       "更新清单无效：安装包地址必须是 https"},
      {R"({"version":"1.0.0","platforms":{"p":{"url":"https://h/x"}}})", "更新清单无效：缺少安装包签名"},
  };
  for (const Case& c : cases) {
    auto r = parse_update_manifest(c.text, "p");
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

}  // namespace
