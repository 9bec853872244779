#pragma once
// Where a path really leads: its longest existing leading part, with every symbolic link in it
// resolved, found in one pass over its names so the work grows with the number of names and not
// with its square.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

namespace velk::platform {

struct RealPrefix {
  std::filesystem::path base;   // the leading part up to ends[0], links resolved
  std::filesystem::path found;  // the longest existing leading part, links resolved
};

// The leading parts of `path` are its text up to each of `ends` (ascending; ends[0] is the folder
// the others lie below, each further one a name longer). A part exists when its metadata can be
// read, a link at its end counting even when its target does not. Both answers come out in one
// form, so they compare component by component. Nothing when not even the first part exists; the
// system's error when a link on the way leads nowhere, loops, or a resolved form cannot be had.
std::expected<std::optional<RealPrefix>, std::error_code> real_existing_prefix(const std::filesystem::path& path,
                                                                               std::span<const std::size_t> ends);

// The path with every link in it resolved, in the same form; an error when it does not exist.
inline std::expected<std::filesystem::path, std::error_code> real_path(const std::filesystem::path& p) {
  const std::size_t whole[] = {p.native().size()};
  auto r = real_existing_prefix(p, whole);
  if (!r) return std::unexpected(r.error());
  std::optional<RealPrefix>& found = *r;
  if (!found.has_value()) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  return std::move(found->base);
}

}  // namespace velk::platform
