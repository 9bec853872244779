#include "lib/text_file.hpp"

#include "lib/json_text.hpp"
#include "lib/unicode_text.hpp"
#include "platform/files.hpp"

namespace velk {

std::optional<std::string> read_utf8_file(const std::filesystem::path& p) {
  // Through the platform's reader, which never keeps a writer from replacing the file.
  auto text = platform::read_file(p);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

nlohmann::json parse_strict_json(const std::optional<std::string>& text) {
  // A store nested deeper than anything the application writes is unreadable, like broken JSON.
  if (!text || text->starts_with("\xEF\xBB\xBF") || !json_depth_within(*text))
    return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(*text, nullptr, false);
}

}  // namespace velk
