#include "shell/arg_pieces.hpp"

#include <algorithm>

namespace velk::shell {

void ArgPieces::drop(std::map<std::string, Stream>::iterator it) {
  held_ -= it->second.held;
  streams_.erase(it);
}

ArgPieces::Stream* ArgPieces::accept(const std::string& id, std::size_t index, std::size_t size, std::int64_t now_ms) {
  expire(now_ms);
  auto it = streams_.find(id);
  if (index == 0) {
    // A second start of a stream that is still open is out of order too.
    if (it != streams_.end()) {
      drop(it);
      return nullptr;
    }
    if (streams_.size() >= limits_.max_streams) return nullptr;
    it = streams_.emplace(id, Stream{}).first;
  } else if (it == streams_.end()) {
    return nullptr;  // a piece of a stream that was never opened or was dropped already
  } else if (it->second.pieces != index) {
    drop(it);
    return nullptr;
  }
  if (size > limits_.max_bytes - held_) {
    drop(it);
    return nullptr;
  }
  Stream& s = it->second;
  s.pieces += 1;
  s.held += size;
  s.last_ms = now_ms;
  held_ += size;
  return &s;
}

bool ArgPieces::put_text(const std::string& id, std::size_t index, std::string_view text, std::int64_t now_ms) {
  Stream* s = accept(id, index, text.size(), now_ms);
  if (!s) return false;
  s->args.text.append(text);
  return true;
}

bool ArgPieces::put_bytes(const std::string& id, std::size_t index, const std::string& key, std::size_t total,
                          std::span<const std::uint8_t> bytes, std::int64_t now_ms) {
  Stream* s = accept(id, index, bytes.size(), now_ms);
  if (!s) return false;
  auto [it, fresh] = s->args.bytes.try_emplace(key);
  // The whole length comes with every piece so the array is read into one buffer of that size;
  // no more is set aside than the stream may still hold.
  if (fresh) it->second.reserve(std::min(total, limits_.max_bytes - held_ + bytes.size()));
  it->second.insert(it->second.end(), bytes.begin(), bytes.end());
  return true;
}

std::expected<JoinedArgs, std::string> ArgPieces::take(const std::string& id, std::size_t pieces,
                                                       std::string_view last) {
  auto it = streams_.find(id);
  if (it == streams_.end()) return std::unexpected(std::string(kArgsIncomplete));
  const bool whole = it->second.pieces == pieces && last.size() <= limits_.max_bytes - held_;
  JoinedArgs args = std::move(it->second.args);
  drop(it);
  if (!whole) return std::unexpected(std::string(kArgsIncomplete));
  args.text.append(last);
  return args;
}

std::size_t ArgPieces::expire(std::int64_t now_ms) {
  std::size_t dropped = 0;
  for (auto it = streams_.begin(); it != streams_.end();) {
    auto next = std::next(it);
    if (now_ms - it->second.last_ms > limits_.idle_ms) {
      drop(it);
      dropped += 1;
    }
    it = next;
  }
  return dropped;
}

void ArgPieces::clear() {
  streams_.clear();
  held_ = 0;
}

}  // namespace velk::shell
