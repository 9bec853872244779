#pragma once
// How the page's paths become file-system paths that stay inside the workspace, which names are
// refused, how typed text becomes a name, and the small tables of draft and image kinds.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velk::vault {

namespace fs = std::filesystem;

// The workspace folder the page sent, as a path. A NUL would cut the name every system call sees
// (so "a\0b" would act on "a"): such a text is refused with "非法文件名：{}" before any of them, as
// is one that is not an absolute path.
std::expected<fs::path, std::string> workspace_path(std::string_view dir);

// dir joined with the non-empty "/"-segments of rel, each checked by validate_name, refused with
// "路径越出了工作区：{}" when the nearest existing part, links resolved, lies outside dir. The
// result is the plain join, never a canonical form. A rel longer than the system takes for a
// path is refused with the system's own "too long" text before it is split.
// The disk is walked once, one name at a time, so the cost grows with the number of segments.
std::expected<fs::path, std::string> resolve_in_vault(std::string_view dir, std::string_view rel);

// resolve_in_vault without the length limit: the walk never hands the whole path to one system
// call, so it works past it; the benchmark times it there.
std::expected<fs::path, std::string> resolve_in_vault_any_length(std::string_view dir, std::string_view rel);

// Refuses "", ".", "..", and names holding "/", "\", a control character, '"', "*", ":", "<",
// ">", "?" or "|", with "非法文件名：{}".
std::expected<void, std::string> validate_name(std::string_view name);

// Whether Windows opens a file of exactly this name. It takes a reserved device stem ("CON",
// "nul.md", "com1 .txt") for the device and drops trailing dots and spaces ("a.md." opens "a.md"),
// so such a name would read or write something other than what it says. On Windows,
// resolve_in_vault refuses such a segment with "非法文件名：{}"; elsewhere they are plain names.
bool windows_opens_as_named(std::string_view name);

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

// Whether `name` is one of the ignored names (.git, node_modules, ...), compared exactly, or the
// name of a write's temporary file.
bool is_ignored_name(std::string_view name);

// False when any "/"-segment of the relative path is an ignored name.
bool not_ignored(std::string_view rel);

// The "/"-joined relative path of `name` inside `parent` ("" is the workspace itself).
std::string join_rel(std::string_view parent, std::string_view name);

}  // namespace velk::vault
