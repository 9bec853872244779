#pragma once
// Standard base64 (A-Z a-z 0-9 + /, "=" padding) for the workspace's data URIs.
#include <expected>
#include <string>
#include <string_view>

namespace velk::vault {

std::string base64_encode(std::string_view bytes);

// Appends the encoding of `bytes` to `out`, which keeps its earlier content.
void base64_append(std::string& out, std::string_view bytes);

// "data:{mime};base64,{bytes in base64}".
std::string data_uri(std::string_view mime, std::string_view bytes);

// Strict decoding: canonical padding, no white space, zero bits after the last byte. The error
// describes the first fault, e.g. "Invalid symbol 32, offset 4." or "Invalid padding".
std::expected<std::string, std::string> base64_decode_strict(std::string_view text);

}  // namespace velk::vault
