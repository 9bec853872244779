/*
 * Checks and builds the workspace's paths and names. workspace_path accepts only an absolute
 * workspace folder. resolve_in_vault validates each segment of a relative "/"-separated path,
 * joins it under that folder, and refuses it when the real location of its existing part lies
 * outside the workspace. sanitize_name turns user input into a usable name, while lower_ext,
 * file_stem, mime_for and the ignore checks classify entries by name.
 */
#include "vault/paths.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/real_path.hpp"
#include "platform/system_facts.hpp"
#include "platform/temp_files.hpp"
#include "vault/messages.hpp"
#include "lib/unicode_text.hpp"

namespace velk::vault {

namespace {

// is_ignored_name matches one whole name against these, case-sensitively.
constexpr std::array<std::string_view, 5> kIgnoredNames{".git", ".DS_Store", "Thumbs.db", "desktop.ini",
                                                        "node_modules"};

// These are compared ASCII case-insensitively with a name's stem up to its first dot, so
// "com1.txt" matches and "COM10" does not.
constexpr std::array<std::string_view, 22> kReservedNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

struct ImageKind {
  std::string_view ext, mime;
};
// Extensions are lower-case and without the dot, as lower_ext gives them; jpg and jpeg share one
// type.
constexpr std::array<ImageKind, 8> kImageKinds{{{"png", "image/png"},
                                                {"jpg", "image/jpeg"},
                                                {"jpeg", "image/jpeg"},
                                                {"gif", "image/gif"},
                                                {"webp", "image/webp"},
                                                {"svg", "image/svg+xml"},
                                                {"bmp", "image/bmp"},
                                                {"avif", "image/avif"}}};
// Also the marker is_image_mime tests for.
constexpr std::string_view kNotImage = "application/octet-stream";

bool is_forbidden_char(char c) {
  // Bytes from 0x80 up pass, so UTF-8 names are allowed; control bytes below 0x20 and the listed
  // punctuation are not.
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
         c == '|';
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lo(x) == lo(y);
         });
}

// Trailing slashes are dropped before the last part is taken, so "a/b//" gives "b".
std::string_view final_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Empty parts are dropped: "/a//b/" gives "a" and "b", and "" gives none.
std::vector<std::string_view> segments(std::string_view rel) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (slash > start) out.push_back(rel.substr(start, slash - start));
    start = slash + 1;
  }
  return out;
}

bool is_separator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

// Component by component, so /work2 does not lie under /work.
bool starts_with_components(const fs::path& p, const fs::path& base) {
  auto pi = p.begin();
  for (auto bi = base.begin(); bi != base.end(); ++bi, ++pi) {
    if (bi->empty()) continue;  // a trailing separator
    if (pi == p.end() || *pi != *bi) return false;
  }
  return true;
}

}  // namespace

// A name ending in a dot or a space is refused outright. Otherwise the stem before the first dot,
// with trailing spaces trimmed, must not be a device name, so "con .txt" is refused and
// "console.md" is not.
bool windows_opens_as_named(std::string_view name) {
  if (name.ends_with('.') || name.ends_with(' ')) return false;
  std::string_view stem = name.substr(0, name.find('.'));
  while (stem.ends_with(' ')) stem.remove_suffix(1);
  return std::none_of(kReservedNames.begin(), kReservedNames.end(),
                      [&](std::string_view r) { return ascii_iequals(stem, r); });
}

std::expected<void, std::string> validate_name(std::string_view name) {
  // The forbidden characters include '/', so a valid name is always a single segment.
  bool bad = name.empty() || name == "." || name == ".." ||
             std::any_of(name.begin(), name.end(), [](char c) { return is_forbidden_char(c); });
  if (bad) return std::unexpected(fmt::format(msg::kBadName, name));
  return {};
}

std::expected<fs::path, std::string> workspace_path(std::string_view dir) {
  // An embedded NUL is refused before any conversion to a path.
  if (dir.find('\0') != std::string_view::npos) return std::unexpected(fmt::format(msg::kBadName, dir));
  fs::path p = to_path(dir);
  // A relative one would be taken from wherever the process was started ("" included): a folder
  // nobody chose.
  if (!p.is_absolute()) return std::unexpected(fmt::format(msg::kBadName, dir));
  return p;
}

std::expected<fs::path, std::string> resolve_in_vault(std::string_view dir, std::string_view rel) {
  // When the path is too long, the workspace folder is still checked first, so a bad folder
  // reports its own error ahead of the length error.
  if (platform::path_units(rel) > platform::max_path_units()) {
    if (auto base = workspace_path(dir); !base) return std::unexpected(base.error());
    return std::unexpected(platform::os_error_text(platform::name_too_long_error()));
  }
  return resolve_in_vault_any_length(dir, rel);
}

std::expected<fs::path, std::string> resolve_in_vault_any_length(std::string_view dir, std::string_view rel) {
  auto base = workspace_path(dir);
  if (!base) return std::unexpected(base.error());

  const std::vector<std::string_view> segs = segments(rel);
  for (std::string_view seg : segs) {
    if (auto ok = validate_name(seg); !ok) return std::unexpected(ok.error());
    if (platform::device_names_reserved() && !windows_opens_as_named(seg))
      return std::unexpected(fmt::format(msg::kBadName, seg));
  }

  // Built as text and parsed once (appending to a path one segment at a time costs the square of
  // the length), noting where each leading part ends for the walk over the disk.
  fs::path::string_type joined = base->native();
  // `ends` records where each leading part ends: base "/w" and rel "a/b" give "/w/a/b" with ends
  // 2, 4 and 6. A base that already ends in a separator gets no second one.
  std::vector<std::size_t> ends{joined.size()};
  ends.reserve(segs.size() + 1);
  for (std::string_view seg : segs) {
    if (!joined.empty() && !is_separator(joined.back())) joined += fs::path::preferred_separator;
    joined += to_path(seg).native();
    ends.push_back(joined.size());
  }
  fs::path full(std::move(joined));

  auto real = platform::real_existing_prefix(full, ends);
  if (!real) return std::unexpected(platform::os_error_text(real.error()));
  // Containment is checked only when real_existing_prefix yields a value. The path returned is the
  // joined one, not its real form.
  if (const auto& part = *real; part.has_value() && !starts_with_components(part->found, part->base))
    return std::unexpected(fmt::format(msg::kOutsideVault, rel));
  return full;
}

std::string sanitize_name(std::string_view input) {
  // Forbidden characters become '-'. The edges are then trimmed, dots stripped from both ends, and
  // the edges trimmed again, so "..a/b.." gives "a-b". When nothing is left, the result is
  // kUntitled.
  std::string replaced(input);
  for (char& c : replaced)
    if (is_forbidden_char(c)) c = '-';

  std::string_view s = trim_unicode(replaced);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  s = trim_unicode(s);
  if (s.empty()) return msg::kUntitled;

  std::string_view stem = s.substr(0, s.find('.'));
  bool reserved = std::any_of(kReservedNames.begin(), kReservedNames.end(),
                              [&](std::string_view r) { return ascii_iequals(stem, r); });
  // A reserved stem gets a leading '_', so "con.md" becomes "_con.md".
  return reserved ? "_" + std::string(s) : std::string(s);
}

std::string lower_ext(std::string_view path) {
  std::string_view name = final_name(path);
  if (name == "..") return {};
  auto dot = name.rfind('.');
  // A leading dot marks no extension, so ".gitignore" has none, while "A.TAR.GZ" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::string file_stem(std::string_view name) {
  name = final_name(name);
  if (name == "..") return std::string(name);
  auto dot = name.rfind('.');
  // Keeps everything before the last dot; a dotfile or a name without a dot is kept whole.
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string_view mime_for(std::string_view path) {
  std::string ext = lower_ext(path);
  for (const ImageKind& k : kImageKinds)
    if (k.ext == ext) return k.mime;
  return kNotImage;
}

// Expects an extension already lower-cased, as lower_ext returns it.
bool is_draft_ext(std::string_view ext) { return ext == "md" || ext == "markdown" || ext == "txt"; }

bool is_image_mime(std::string_view mime) { return mime != kNotImage; }

bool is_ignored_name(std::string_view name) {
  // A write's temporary file is never an entry of the workspace.
  if (platform::is_temp_name(name)) return true;
  return std::find(kIgnoredNames.begin(), kIgnoredNames.end(), name) != kIgnoredNames.end();
}

// Each "/"-separated part is tested, so "a/node_modules/x.md" is ignored as a whole.
bool not_ignored(std::string_view rel) {
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string_view::npos) slash = rel.size();
    if (is_ignored_name(rel.substr(start, slash - start))) return false;
    start = slash + 1;
  }
  return true;
}

// Adds no slashes and removes none beyond the one joining the two parts.
std::string join_rel(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  return fmt::format("{}/{}", parent, name);
}

}  // namespace velk::vault
