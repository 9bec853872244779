#pragma once
// JSON text of a reply, byte for byte what nlohmann's compact dump (invalid UTF-8 replaced)
// gives, but copying long runs of plain text in bulk: a workspace load answers tens of
// megabytes of draft text and image data.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

std::string json_text(const nlohmann::ordered_json& value);

struct JsonTextOptions {
  // Every character beyond ASCII written as a \u escape (a pair for one beyond the BMP): the same
  // value, in text the page can take in as one byte per character.
  bool ascii = false;
  // When not zero, the text is handed to the sink in pieces of about this many bytes (a piece
  // ends between values, so a long string stays whole), for a reader that starts on the first
  // piece while the rest is still being written.
  size_t piece_bytes = 0;
};

// The text json_text gives (or its ASCII form), handed to `sink` in order: once whole, or in
// pieces. The sink may take the piece's contents; the writer clears it afterwards.
void write_json_text(const nlohmann::ordered_json& value, const JsonTextOptions& options,
                     const std::function<void(std::string& piece)>& sink);

// How many bytes of the value's strings (keys included) lie beyond ASCII, and how long its text
// is about to be: what the transport weighs before choosing how the text travels.
struct JsonTextWeight {
  size_t bytes = 0;
  size_t beyond_ascii = 0;
};
JsonTextWeight json_text_weight(const nlohmann::ordered_json& value);

// How deep arrays and objects may nest in what the page sends and so in what is stored. The JSON
// library copies, compares and writes values recursively, so a deeper value could exhaust the
// stack of the thread handling it; real settings, preferences and conversations stay far below.
inline constexpr int kMaxJsonDepth = 512;

// True when no array or object in `text` is nested deeper than `limit` levels (the outermost
// value is level 1). Scans the text once without recursion and without parsing it, so it is safe
// on any input; brackets inside strings do not count.
bool json_depth_within(std::string_view text, int limit = kMaxJsonDepth);

}  // namespace velk
