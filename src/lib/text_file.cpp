#include "lib/text_file.hpp"

#include <fstream>
#include <sstream>

#include "lib/json_text.hpp"
#include "lib/unicode_text.hpp"

namespace velk {

std::optional<std::string> read_utf8_file(const std::filesystem::path& p) {
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  std::string text = buf.str();
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

nlohmann::json parse_strict_json(const std::optional<std::string>& text) {
  // A store nested deeper than anything the application writes is unreadable, like broken JSON.
  if (!text || text->starts_with("\xEF\xBB\xBF") || !json_depth_within(*text))
    return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(*text, nullptr, false);
}

}  // namespace velk
