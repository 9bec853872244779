#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace velk {

// Writes bytes the page produced to the path the user chose in the save dialog.
std::expected<void, std::string> file_save(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace velk
