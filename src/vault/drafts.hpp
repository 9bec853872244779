#pragma once
// Reading, saving and creating drafts.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "vault/listing.hpp"

namespace velk::vault {

// The answer of a save: written, or refused because the file changed on disk since the edit's base.
struct WriteResult {
  bool conflict = false;
  double updated_at = 0;     // ok: the file's new time; conflict: the time on disk
  std::string disk_content;  // conflict only: the text on disk, read as drafts are read
};

void to_json(nlohmann::ordered_json& j, const WriteResult& r);

// Two times closer than this are the same edit base.
inline constexpr double kConflictToleranceMs = 1.0;

std::expected<Draft, std::string> draft_read(const std::string& dir, const std::string& id);
std::expected<WriteResult, std::string> draft_write(const std::string& dir, const std::string& id,
                                                    const std::string& content, double base_updated_at);
std::expected<Draft, std::string> draft_create(const std::string& dir, const std::string& parent,
                                               const std::string& name, const std::string& content);

}  // namespace velk::vault
