#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velk {

// The whole file as UTF-8 text; none for a folder, a file that cannot be read, or one that is
// not valid UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& p);

// One JSON document with nothing but whitespace after it; a byte-order mark is not whitespace.
// A discarded value for anything else, none included.
nlohmann::json parse_strict_json(const std::optional<std::string>& text);

}  // namespace velk
