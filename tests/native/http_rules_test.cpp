/*
 * Checks the rules the shell applies before it sends an HTTP request. check_method accepts or
 * refuses a method, check_header does the same for one [name, value] pair, and check_form_parts
 * validates the parts of a multipart form. form_disposition builds a part's disposition value, and
 * the redirect helpers decide what a redirect keeps. Every refusal is compared against its exact
 * error text, which always begins with one shared opening, so changing a message in the rules
 * means changing it here too. The tables mark an accepted input with an empty error.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "shell/http_rules.hpp"

namespace {

using nlohmann::json;
using velk::shell::check_form_parts;
using velk::shell::check_header;
using velk::shell::check_method;

// A method passes only as a single token. A hyphen is allowed, as M-SEARCH shows. The refused list
// covers empty text, a method that carries a whole extra request, an inner space, a trailing line
// feed, an embedded NUL, parentheses and non-ASCII letters.
TEST(HttpRules, MethodsAndHeadersThatWouldAddALineAreRefused) {
  for (const char* ok : {"GET", "POST", "PROPFIND", "M-SEARCH"}) EXPECT_TRUE(check_method(ok)) << ok;
  // The list holds std::string rather than const char*, so the NUL entry keeps its length of 4
  // instead of being cut to "GET".
  for (const std::string& bad : std::initializer_list<std::string>{"", "GET /x HTTP/1.1\r\nHost: a\r\n\r\nGET", "GE T",
                                                                   "GET\n", std::string("GET\0", 4), "(GET)", "获取"}) {
    auto r = check_method(bad);
    ASSERT_FALSE(r) << bad;
    // Only the shared opening of a method error is checked; the wording after it is not pinned
    // here.
    EXPECT_TRUE(r.error().starts_with("网络请求没有发出：请求方法 ")) << r.error();
  }

  struct Case {
    json pair;
    const char* error;  // empty: accepted
  };
  // A value may hold a tab and a trailing space, or be empty, but never CR, LF or NUL. A name must
  // be a token, so a colon, CR/LF, a space or empty text is refused. The shape error covers a
  // one-element array, a non-string value and a bare string alike.
  const Case cases[] = {
      {{"X-Token", "abc"}, ""},
      {{"Authorization", "Bearer k\tv "}, ""},
      {{"X-Empty", ""}, ""},
      {{"X-Token", "1\r\nX-Injected: value"}, "请求头 X-Token 的值含有换行或空字符"},
      {{"X-Token", "1\nX-Injected: value"}, "请求头 X-Token 的值含有换行或空字符"},
      {{"X-Token", "1\rx"}, "请求头 X-Token 的值含有换行或空字符"},
      {{"X-Token", std::string("a\0b", 3)}, "请求头 X-Token 的值含有换行或空字符"},
      {{"X-Injected: value\r\nX-Token", "1"}, R"(请求头名称 "X-Injected: value\r\nX-Token" 不合法)"},
      {{"", "1"}, R"(请求头名称 "" 不合法)"},
      {{"Bad Name", "1"}, R"(请求头名称 "Bad Name" 不合法)"},
      {{"X-Token"}, "每个请求头都要是一对文本 [名称, 值]"},
      {{"X-Token", 1}, "每个请求头都要是一对文本 [名称, 值]"},
      {json("X-Token: 1"), "每个请求头都要是一对文本 [名称, 值]"},
  };
  for (const Case& c : cases) {
    auto r = check_header(c.pair);
    // An empty error marks an accepted case. ASSERT_FALSE stops the whole test on the first
    // refused case that passed, so error() is only read on a failed result.
    if (*c.error == '\0') {
      EXPECT_TRUE(r) << c.pair.dump() << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.pair.dump();
      EXPECT_EQ(r.error(), std::string("网络请求没有发出：") + c.error);
    }
  }
}

// The listed names are refused whatever their case, and Proxy-X shows that any name starting with
// Proxy- is refused. The second list shows the match is otherwise on whole names: X-Host, Hosts,
// Tea, Proxy, Proxyx-A and Expected all pass.
TEST(HttpRules, HeadersThatFrameOrRouteTheRequestAreRefusedInAnyCase) {
  for (const char* name :
       {"Host", "host", "Transfer-Encoding", "TRANSFER-ENCODING", "Content-Length", "Connection", "keep-alive",
        "Upgrade", "TE", "te", "Trailer", "Expect", "Proxy-Authorization", "proxy-connection", "Proxy-X"}) {
    auto r = check_header(json{name, "1"});
    ASSERT_FALSE(r) << name;
    // The error quotes the name exactly as it was given, case included.
    EXPECT_EQ(r.error(), std::string("网络请求没有发出：请求头 ") + name + " 由网络层设置，不能在请求里指定");
  }
  for (const char* name : {"Referer", "User-Agent", "Accept-Language", "Content-Type", "Authorization", "X-Host",
                           "Hosts", "Tea", "Proxy", "Proxyx-A", "Expected"})
    EXPECT_TRUE(check_header(json{name, "1"})) << name;
}

// Each part must have a string name and either a string value or a string filename plus string
// data; an optional type must be a string free of CR, LF and NUL. An empty array and empty data
// are accepted. Part numbers in errors count from 1, so the second part without a name reports
// part 2.
TEST(HttpRules, AFormWithAMalformedPartIsRefused) {
  const std::string shape = "格式不对：要有文本 name，以及文本 value 或文本 filename 和 data";
  struct Case {
    json parts;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {json::array(), ""},
      {json::parse(R"([{"name":"a","value":"1"},{"name":"m","filename":"x.png","type":"image/png","data":"UE5H"}])"),
       ""},
      {json::parse(R"([{"name":"m","filename":"x.png","data":""}])"), ""},
      {json::parse("[1]"), "表单第 1 部分" + shape},
      {json::parse(R"([{"name":"a","value":"1"},{"value":"1"}])"), "表单第 2 部分" + shape},
      {json::parse(R"([{"name":"a"}])"), "表单第 1 部分" + shape},
      {json::parse(R"([{"name":"a","value":2}])"), "表单第 1 部分" + shape},
      {json::parse(R"([{"name":"m","filename":"x.png"}])"), "表单第 1 部分" + shape},
      {json::parse(R"([{"name":"m","filename":null,"data":""}])"), "表单第 1 部分" + shape},
      {json::parse(R"([{"name":"m","filename":"x","data":"","type":7}])"), "表单第 1 部分" + shape},
      {json::parse(R"([{"name":"m","filename":"x","data":"","type":"image/png\r\nX-A: b"}])"),
       "表单第 1 部分的类型含有换行或空字符"},
      {json::parse(R"({"name":"a","value":"1"})"), "表单的各部分要是一个数组"},
      {json(), "表单的各部分要是一个数组"},
  };
  for (const Case& c : cases) {
    auto r = check_form_parts(c.parts);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.parts.dump() << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.parts.dump();
      EXPECT_EQ(r.error(), "网络请求没有发出：" + c.error);
    }
  }
}

// form_disposition percent-encodes the double quote, CR and LF in both the name and the filename
// (as %22, %0D, %0A), so neither can close the quoted value or start a new header line. Spaces and
// non-ASCII text pass unchanged, and a null filename pointer leaves out the filename parameter.
TEST(HttpRules, FormFieldNamesCannotEndTheirHeaderLine) {
  std::string file = "a\"; name=\"x\r\n\r\nb.png";
  EXPECT_EQ(velk::shell::form_disposition("media", &file),
            "form-data; name=\"media\"; filename=\"a%22; name=%22x%0D%0A%0D%0Ab.png\"");
  EXPECT_EQ(velk::shell::form_disposition("a\"b\nc", nullptr), "form-data; name=\"a%22b%0Ac\"");
  std::string plain = "图 1.png";
  EXPECT_EQ(velk::shell::form_disposition("media", &plain), "form-data; name=\"media\"; filename=\"图 1.png\"");
}

// Only 301, 302, 303, 307 and 308 count as redirects. 303 drops the body for every method except
// GET and HEAD, 301 and 302 drop it only for POST, and 307 and 308 keep it. Credential headers are
// matched by whole name, ignoring case, so X-Authorization and Cookie2 are not credentials.
TEST(HttpRules, WhatARedirectKeepsAndDrops) {
  using velk::shell::is_redirect_status;
  using velk::shell::redirect_drops_body;
  for (int s : {301, 302, 303, 307, 308}) EXPECT_TRUE(is_redirect_status(s)) << s;
  for (int s : {200, 300, 304, 305, 306, 309, 400}) EXPECT_FALSE(is_redirect_status(s)) << s;
  struct Case {
    int status;
    const char* method;
    bool drops;
  };
  const Case cases[] = {{301, "POST", true},  {302, "POST", true},  {303, "POST", true},   {303, "PUT", true},
                        {303, "GET", false},  {303, "HEAD", false}, {301, "PUT", false},   {302, "GET", false},
                        {307, "POST", false}, {308, "POST", false}, {308, "DELETE", false}};
  for (const Case& c : cases) EXPECT_EQ(redirect_drops_body(c.status, c.method), c.drops) << c.status << c.method;
  for (const char* h : {"Authorization", "authorization", "COOKIE", "Proxy-Authorization"})
    EXPECT_TRUE(velk::shell::is_credential_header(h)) << h;
  for (const char* h : {"X-Authorization", "Cookie2", "Referer", "User-Agent"})
    EXPECT_FALSE(velk::shell::is_credential_header(h)) << h;
}

}  // namespace
