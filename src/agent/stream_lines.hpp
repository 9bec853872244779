#pragma once
// Reading a child's output stream line by line as it arrives.
#include <functional>
#include <string_view>

#include "platform/process.hpp"

namespace velk {

inline constexpr std::size_t kLineBufferSize = 8192;

// Calls `on_line` for every line of the stream (split at "\n", without it and without a "\r"
// directly before it; a last line without "\n" counts), through one kLineBufferSize buffer.
// Stops at the end of the stream, at a read error, or at a line that is not valid UTF-8.
void read_lines(platform::PipeEnd& pipe, const std::function<void(std::string_view)>& on_line);

}  // namespace velk
