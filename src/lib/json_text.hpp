#pragma once
// JSON text of a reply, byte for byte what nlohmann's compact dump (invalid UTF-8 replaced)
// gives, but copying long runs of plain text in bulk: a workspace load answers tens of
// megabytes of draft text and image data.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

std::string json_text(const nlohmann::ordered_json& value);

// How deep arrays and objects may nest in what the page sends and so in what is stored. The JSON
// library copies, compares and writes values recursively, so a deeper value could exhaust the
// stack of the thread handling it; real settings, preferences and conversations stay far below.
inline constexpr int kMaxJsonDepth = 512;

// True when no array or object in `text` is nested deeper than `limit` levels (the outermost
// value is level 1). Scans the text once without recursion and without parsing it, so it is safe
// on any input; brackets inside strings do not count.
bool json_depth_within(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace velk
