#include "themes/themes.hpp"

#include <fmt/format.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "lib/text_file.hpp"
#include "lib/unicode_text.hpp"
#include "config/config_dir.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "themes/themes_texts.hpp"

namespace velk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string text_with(std::string_view pattern, std::string_view detail) {
  return fmt::format(fmt::runtime(pattern), detail);
}

bool valid_theme_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The white space the page's trim() removes (JavaScript's WhiteSpace and LineTerminator), in UTF-8.
constexpr std::string_view kTrimmed[] = {"\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u00A0",
                                         "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
                                         "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
                                         "\u202F", "\u205F", "\u3000", "\uFEFF"};

// The id the page lists a theme file under: the member trimmed as the page trims it.
std::string_view listed_id(std::string_view id) {
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view blank : kTrimmed) {
      if (id.starts_with(blank)) id.remove_prefix(blank.size()), cut = true;
      if (id.ends_with(blank)) id.remove_suffix(blank.size()), cut = true;
    }
  }
  return id;
}

// One JSON value in UTF-8 with nothing but whitespace after it; a byte-order mark is not
// whitespace. None for anything else, a folder included.
std::optional<json> read_theme_file(const fs::path& p) {
  json value = parse_strict_json(read_utf8_file(p));
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Calls `visit` for each theme file of the folder in listing order; entries that cannot be read
// are skipped. A false from `visit` stops the listing. The error is the system's text.
template <class Visit>
std::expected<void, std::string> for_each_theme_file(const fs::path& dir, Visit visit) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return std::unexpected(platform::os_error_text(ec));
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (is_theme_file_name(p.filename()) && !visit(p)) break;
  }
  return {};
}

}  // namespace

void to_json(nlohmann::ordered_json& j, const ThemesGuide& g) {
  j = nlohmann::ordered_json::object();
  j["dir"] = g.dir;
  j["guide"] = g.guide;
}

std::expected<fs::path, std::string> themes_dir(const App& app) {
  auto dir = config_file_path(app, "themes");
  if (!dir) return dir;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  if (ec) return std::unexpected(text_with(themes_text::kCannotCreateDir, platform::os_error_text(ec)));
  return dir;
}

bool is_theme_file_name(const fs::path& name) {
  // The native form: wide on Windows, bytes elsewhere.
  const auto& s = name.native();
  std::size_t dot = s.rfind(fs::path::value_type('.'));
  if (dot == s.npos || dot == 0) return false;
  return fs::path(s.substr(dot + 1)) == fs::path("json");
}

nlohmann::ordered_json themes_read(const App& app) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  auto dir = themes_dir(app);
  if (!dir) return out;
  (void)for_each_theme_file(*dir, [&](const fs::path& p) {
    // A file that does not read as JSON is left out; the page lists the rest.
    if (auto value = read_theme_file(p)) out.push_back(nlohmann::ordered_json(*value));  // members in key order
    return true;
  });
  return out;
}

std::expected<void, std::string> theme_delete(const App& app, const std::string& id) {
  if (!valid_theme_id(id)) return std::unexpected(text_with(themes_text::kBadId, id));
  auto dir = themes_dir(app);
  if (!dir) return std::unexpected(dir.error());
  std::optional<std::string> failure;
  bool deleted = false;
  // The page lists a file under its trimmed id and sends that id back, so the same id matches here.
  auto listed = for_each_theme_file(*dir, [&](const fs::path& p) {
    auto value = read_theme_file(p);
    if (!value || !value->is_object()) return true;
    auto member = value->find("id");
    if (member == value->end() || !member->is_string() || listed_id(member->get_ref<const std::string&>()) != id)
      return true;
    std::error_code ec;
    if (!fs::remove(p, ec) && ec) {
      failure = text_with(themes_text::kCannotDelete, platform::os_error_text(ec));
      return false;
    }
    deleted = true;
    return true;
  });
  if (!listed) return std::unexpected(text_with(themes_text::kCannotListDir, listed.error()));
  if (failure) return std::unexpected(*failure);
  // Answering success for a delete that removed nothing would tell the user the theme is gone.
  if (!deleted) return std::unexpected(text_with(themes_text::kNothingToDelete, id));
  return {};
}

std::expected<ThemesGuide, std::string> themes_guide_write(const App& app, const std::string& text) {
  auto dir = themes_dir(app);
  if (!dir) return std::unexpected(dir.error());
  fs::path guide = *dir / "GUIDE.md";
  // A new file renamed into place replaces a link at that name, never the file it points to.
  if (auto w = platform::replace_file(guide, text); !w)
    return std::unexpected(text_with(themes_text::kCannotWriteGuide, platform::os_error_text(w.error())));
  return ThemesGuide{path_text(*dir), path_text(guide)};
}

}  // namespace velk
