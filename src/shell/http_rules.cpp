/*
 * Validates the method, headers and form parts the page asks to send, and classifies redirects and
 * header names for the client that follows them. Each check returns either nothing or an error
 * text that starts with the not-sent prefix, so the caller can hand it straight back to the page.
 * Header names are matched without regard to case by folding only the page's text and comparing it
 * with lowercase literals.
 */
#include "shell/http_rules.hpp"

#include <fmt/format.h>

namespace velk::shell {

using nlohmann::json;

namespace {

// Folds only ASCII A to Z; every other byte, UTF-8 bytes included, passes through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `a` is folded, so `lower_b` must already be lowercase: "Content-Type" matches
// "content-type", but nothing matches "Content-type" passed as `lower_b`.
bool same_name(std::string_view a, std::string_view lower_b) {
  if (a.size() != lower_b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower_b[i]) return false;
  return true;
}

// The explicit length of 3 puts the NUL in the search set; a plain literal would end at it and
// find only CR and LF.
bool breaks_line(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A text as it can be shown in a message: quoted, with line breaks and other controls escaped.
std::string shown(std::string_view s) {
  // With the replace handler, invalid UTF-8 in a name is replaced rather than making dump throw,
  // so a malformed input still yields a readable message.
  return json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::unexpected<std::string> not_sent(std::string why) {
  return std::unexpected(std::string(http_text::kNotSent) + why);
}

bool is_text(const json& part, const char* key) { return part.contains(key) && part[key].is_string(); }

std::string escaped_field(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

}  // namespace

// The empty string is not a token, and neither is any text with a space, a colon or a non-ASCII
// byte.
bool is_http_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
  }
  return true;
}

std::expected<void, std::string> check_method(std::string_view method) {
  if (!is_http_token(method)) return not_sent(fmt::format("请求方法 {} 不是合法的方法名", shown(method)));
  return {};
}

std::expected<void, std::string> check_header(const json& pair) {
  if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
    return not_sent("每个请求头都要是一对文本 [名称, 值]");
  const std::string& name = pair[0].get_ref<const std::string&>();
  const std::string& value = pair[1].get_ref<const std::string&>();
  if (!is_http_token(name)) return not_sent(fmt::format("请求头名称 {} 不合法", shown(name)));
  if (is_framing_header(name)) return not_sent(fmt::format("请求头 {} 由网络层设置，不能在请求里指定", name));
  // Only the value needs this check: the name has already passed as a token, and a token cannot
  // hold CR, LF or NUL.
  if (breaks_line(value)) return not_sent(fmt::format("请求头 {} 的值含有换行或空字符", name));
  return {};
}

std::expected<void, std::string> check_form_parts(const json& parts) {
  if (!parts.is_array()) return not_sent("表单的各部分要是一个数组");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const json& p = parts[i];
    // A part with `filename` is judged as a file even if it also has `value`; that `value` is then
    // not checked.
    bool file = p.is_object() && p.contains("filename");
    bool ok = p.is_object() && is_text(p, "name") &&
              (file ? is_text(p, "filename") && is_text(p, "data") && (!p.contains("type") || is_text(p, "type"))
                    : is_text(p, "value"));
    if (!ok)
      return not_sent(
          fmt::format("表单第 {} 部分格式不对：要有文本 name，以及文本 value 或文本 filename 和 data", i + 1));
    // Only `type` is copied raw into a header line; `name` and `filename` are escaped by
    // form_disposition, and `value` and `data` go into the part's body.
    if (file && p.contains("type") && breaks_line(p["type"].get_ref<const std::string&>()))
      return not_sent(fmt::format("表单第 {} 部分的类型含有换行或空字符", i + 1));
  }
  return {};
}

std::string form_disposition(std::string_view name, const std::string* filename) {
  std::string out = fmt::format("form-data; name=\"{}\"", escaped_field(name));
  if (filename) out += fmt::format("; filename=\"{}\"", escaped_field(*filename));
  return out;
}

bool is_redirect_status(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool redirect_drops_body(int status, std::string_view method) {
  // A 303 after PUT becomes a bodiless GET, while a 303 after HEAD stays HEAD.
  if (status == 303) return method != "GET" && method != "HEAD";
  // The method comparison is case-sensitive, so "post" keeps its body on a 301 or 302.
  return (status == 301 || status == 302) && method == "POST";
}

bool is_body_header(std::string_view name) {
  for (std::string_view h :
       {"content-type", "content-length", "content-encoding", "content-language", "content-location"})
    if (same_name(name, h)) return true;
  return false;
}

bool is_framing_header(std::string_view name) {
  for (std::string_view h : {"host", "transfer-encoding", "content-length", "connection", "keep-alive", "upgrade", "te",
                             "trailer", "expect"})
    if (same_name(name, h)) return true;
  // This refuses "Proxy-Authorization", "proxy-connection" and any other name that begins with
  // proxy- in any case.
  return name.size() >= 6 && same_name(name.substr(0, 6), "proxy-");
}

bool is_credential_header(std::string_view name) {
  for (std::string_view h : {"authorization", "cookie", "proxy-authorization"})
    if (same_name(name, h)) return true;
  return false;
}

namespace http_text {
std::string too_large(std::int64_t max_bytes) {
  return fmt::format("网络请求失败：回答超过了这次请求允许的 {} 字节，已停止接收", max_bytes);
}
std::string redirect_too_large(std::int64_t most) {
  return fmt::format("网络请求失败：重定向的回答超过了 {} 字节，已停止接收", most);
}
}  // namespace http_text

}  // namespace velk::shell
