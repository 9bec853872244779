#pragma once
// What the page's HTTP requests must look like before they are sent, and what a redirect changes,
// as the Fetch standard has it: every piece of text that goes onto the wire is checked here, so
// no value can end a header line or add a request line of its own.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk::shell {

// RFC 9110's token: what a method and a header name are made of.
bool is_http_token(std::string_view s);

std::expected<void, std::string> check_method(std::string_view method);
// One header as the page sends it, a [name, value] pair of texts. Headers that frame or route the
// request (Host, Content-Length, Transfer-Encoding, Connection, Proxy-*, …) are the network
// layer's to write: set by the page they could make one request read as two, or send it elsewhere.
std::expected<void, std::string> check_header(const nlohmann::json& pair);
bool is_framing_header(std::string_view name);
// The parts of a form body: each an object with a text `name` and either a text `value` or a text
// `filename` with base64 `data` and an optional text `type`.
std::expected<void, std::string> check_form_parts(const nlohmann::json& parts);

// `form-data; name="…"` with an optional `; filename="…"`, the quote, CR and LF in either written
// as %22, %0D and %0A, as browsers do.
std::string form_disposition(std::string_view name, const std::string* filename);

// 301, 302, 303, 307 and 308: the statuses a request follows to the Location.
bool is_redirect_status(int status);
// Whether following the redirect turns the request into a GET without a body.
bool redirect_drops_body(int status, std::string_view method);
// Headers that describe the body, dropped with it.
bool is_body_header(std::string_view name);
// Headers that carry the user's credentials, dropped on a redirect to another origin.
bool is_credential_header(std::string_view name);
inline constexpr int kMostRedirects = 20;

namespace http_text {
inline constexpr std::string_view kNotSent = "网络请求没有发出：";
inline constexpr std::string_view kTooManyRedirects = "网络请求失败：重定向次数太多";
inline constexpr std::string_view kBadRedirect = "网络请求失败：重定向的地址不是有效的 http 或 https 地址";
inline constexpr std::string_view kInsecureRedirect = "网络请求失败：不跟随从 https 转到 http 的重定向";
std::string too_large(std::int64_t max_bytes);
std::string redirect_too_large(std::int64_t most);
}  // namespace http_text

}  // namespace velk::shell
