#pragma once
// Images of the workspace as data URIs.
#include <expected>
#include <string>

namespace velk::vault {

inline constexpr char kImagesFolder[] = "images";

std::expected<std::string, std::string> image_read(const std::string& dir, const std::string& path);
// Stores the data URI's bytes as images/<name>, replacing an image of that name.
std::expected<std::string, std::string> image_write(const std::string& dir, const std::string& name,
                                                    const std::string& data_url);
std::expected<void, std::string> image_delete(const std::string& dir, const std::string& path);

}  // namespace velk::vault
