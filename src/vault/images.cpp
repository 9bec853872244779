/*
 * Reads, stores and deletes workspace images, each path first passed through resolve_in_vault so
 * that it is checked against the workspace before the disk is touched. Reading turns a file's
 * bytes into a data URI whose MIME type comes from the file name's extension. Writing takes a
 * base64 data URI apart and stores its bytes under the images folder. Deleting removes one file.
 */
#include "vault/images.hpp"

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "vault/base64.hpp"
#include "vault/disk.hpp"
#include "vault/messages.hpp"
#include "lib/unicode_text.hpp"
#include "vault/paths.hpp"

namespace velk::vault {

namespace fs = std::filesystem;

std::expected<std::string, std::string> image_read(const std::string& dir, const std::string& path) {
  auto target = resolve_in_vault(dir, path);
  if (!target) return std::unexpected(target.error());
  auto bytes = read_file_bytes(*target);
  if (!bytes) return std::unexpected(fmt::format(msg::kCannotReadImage, path, platform::os_error_text(bytes.error())));
  return data_uri(mime_for(path_text(target->filename())), *bytes);
}

std::expected<std::string, std::string> image_write(const std::string& dir, const std::string& name,
                                                    const std::string& data_url) {
  // The header ends at the first comma, and the payload is everything after it.
  auto comma = data_url.find(',');
  if (comma == std::string::npos) return std::unexpected(msg::kNotDataUri);
  // Only the encoding matters in the header: neither "data:" nor the MIME type is checked.
  if (std::string_view(data_url).substr(0, comma).find(";base64") == std::string_view::npos)
    return std::unexpected(msg::kNotBase64DataUri);
  // The payload is decoded before the name is checked, so a bad payload reports its decode error
  // even when the name is bad too.
  auto bytes = base64_decode_strict(std::string_view(data_url).substr(comma + 1));
  if (!bytes) return std::unexpected(fmt::format(msg::kImageDecodeFailed, bytes.error()));

  // validate_name refuses '/', so the name is one entry directly inside the images folder, never a
  // deeper path.
  if (auto ok = validate_name(name); !ok) return std::unexpected(ok.error());
  std::string rel = fmt::format("{}/{}", kImagesFolder, name);
  auto path = resolve_in_vault(dir, rel);
  if (!path) return std::unexpected(path.error());

  std::error_code ec;
  // This runs on every write, so the first image creates the folder; a folder that already exists
  // is no error.
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(fmt::format(msg::kCannotCreateImages, platform::os_error_text(ec)));
  if (auto r = platform::write_file(*path, *bytes); !r)
    return std::unexpected(fmt::format(msg::kCannotWriteImage, name, platform::os_error_text(r.error())));
  return rel;
}

std::expected<void, std::string> image_delete(const std::string& dir, const std::string& path) {
  auto target = resolve_in_vault(dir, path);
  if (!target) return std::unexpected(target.error());
  if (auto r = remove_file(*target); !r)
    return std::unexpected(fmt::format(msg::kCannotDeleteImage, path, platform::os_error_text(r.error())));
  return {};
}

}  // namespace velk::vault
