#include "agent/stream_lines.hpp"

#include <string>

#include "lib/unicode_text.hpp"

namespace velk {

namespace {
// False when the line is not valid UTF-8: the stream is not read any further.
bool deliver(std::string_view line, const std::function<void(std::string_view)>& on_line) {
  if (!is_valid_utf8(line)) return false;
  on_line(line);
  return true;
}
}  // namespace

void read_lines(platform::PipeEnd& pipe, const std::function<void(std::string_view)>& on_line) {
  char buf[kLineBufferSize];
  std::string partial;  // the start of a line that continues past the buffer
  for (;;) {
    std::ptrdiff_t n = pipe.read(buf, sizeof buf);
    if (n < 0) return;
    if (n == 0) break;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = chunk.find('\n')) != std::string_view::npos;) {
      std::string_view line = chunk.substr(0, nl);
      if (!partial.empty()) {
        partial.append(line);
        line = partial;
      }
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (!deliver(line, on_line)) return;
      partial.clear();
      chunk.remove_prefix(nl + 1);
    }
    partial.append(chunk);
  }
  if (!partial.empty()) deliver(partial, on_line);
}

}  // namespace velk
