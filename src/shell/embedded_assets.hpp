#pragma once
// The page's files and the manifest, compressed into the executable at build time.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velk::shell {

struct EmbeddedFile {
  const char* path;  // "/index.html", "/assets/…"; the manifest's files as "@manifest/<name>"
  std::size_t offset;
  std::size_t size;      // compressed
  std::size_t raw_size;  // decompressed
};

std::span<const EmbeddedFile> embedded_files();
const unsigned char* embedded_blob();

// The decompressed content of one embedded file, or none.
std::optional<std::string> embedded_file(std::string_view path);

}  // namespace velk::shell
