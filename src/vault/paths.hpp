#pragma once
// How the page's paths become file-system paths that stay inside the workspace, which names are
// refused, how typed text becomes a name, and the small tables of draft and image kinds.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk::vault {

namespace fs = std::filesystem;

// The page's UTF-8 text as a path, and a path's text in UTF-8 with its own separators.
fs::path to_path(std::string_view utf8);
std::string path_text(const fs::path& p);

// dir joined with the non-empty "/"-segments of rel, each checked by validate_name, refused with
// "路径越出了工作区：{}" when the nearest existing part, links resolved, lies outside dir. The
// result is the plain join, never a canonical form.
std::expected<fs::path, std::string> resolve_in_vault(std::string_view dir, std::string_view rel);

// Refuses "", ".", "..", and names holding "/", "\", a control character, '"', "*", ":", "<",
// ">", "?" or "|", with "非法文件名：{}".
std::expected<void, std::string> validate_name(std::string_view name);

// Typed text as a name that passes validate_name: forbidden characters become "-", white space
// and dots are trimmed, nothing left gives "未命名", a reserved device stem gets a "_" in front.
std::string sanitize_name(std::string_view input);

// The final name's extension after its last ".", ASCII lower-cased; "" when there is none
// (".gitignore", "..", "README").
std::string lower_ext(std::string_view path);

// The final name up to its last "." (the whole name when its only "." is the first character).
std::string file_stem(std::string_view name);

// The image MIME type of the path's extension, or "application/octet-stream".
std::string_view mime_for(std::string_view path);

bool is_draft_ext(std::string_view ext);
bool is_image_mime(std::string_view mime);

// Whether `name` is one of the ignored names (.git, node_modules, ...), compared exactly.
bool is_ignored_name(std::string_view name);

// False when any "/"-segment of the relative path is an ignored name.
bool not_ignored(std::string_view rel);

// The "/"-joined relative path of `name` inside `parent` ("" is the workspace itself).
std::string join_rel(std::string_view parent, std::string_view name);

}  // namespace velk::vault
