#pragma once
// Reading, saving and creating drafts.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "vault/listing.hpp"

namespace velk::vault {

// The answer of a save: written, or refused because the file changed on disk since the edit's base.
struct WriteResult {
  bool conflict = false;
  double updated_at = 0;             // ok: the file's new time; conflict: the time on disk
  std::string disk_content;          // conflict only: the text on disk, read as drafts are read
  std::optional<std::string> stamp;  // ok: the written file's stamp_text; conflict: the one on disk
  std::string digest;                // ok: text_digest of the text written; conflict: of disk_content
};

void to_json(nlohmann::ordered_json& j, const WriteResult& r);

// Two times closer than this are the same edit base.
inline constexpr double kConflictToleranceMs = 1.0;

// Runs once a command has what it answers with, before it answers: tests replace the file there.
using BeforeReply = std::function<void()>;

// The text, time and stamp all come from one open file.
std::expected<Draft, std::string> draft_read(const std::string& dir, const std::string& id,
                                             const BeforeReply& before_reply = {});
// A save refused as a conflict when the file's time is more than 1 ms off the edit's base, or
// when `base_stamp` is given and the file's stamp differs from it (another file took the name, or
// the file was rewritten and its time set back). Without a base stamp only the time counts.
// A file whose time is within 1 ms of the base and whose text has `base_digest` (the
// text_digest of the text the edit was based on) is no conflict although its stamp moved: only
// its metadata did (a chmod, an extended attribute, another hard link, its times set to what
// they were), and the save goes ahead. A file that is there but could not be read is saved over
// only when the user may not read it; any other failed read fails the save.
std::expected<WriteResult, std::string> draft_write(const std::string& dir, const std::string& id,
                                                    const std::string& content, double base_updated_at,
                                                    const std::optional<std::string>& base_stamp = std::nullopt,
                                                    const std::optional<std::string>& base_digest = std::nullopt,
                                                    const BeforeReply& before_reply = {});
std::expected<Draft, std::string> draft_create(const std::string& dir, const std::string& parent,
                                               const std::string& name, const std::string& content);

}  // namespace velk::vault
