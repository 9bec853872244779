#pragma once
// The arguments of a large call, handed over in pieces that each cross the web channel as a
// message of their own, so that the page's thread spends a short task on each piece instead of
// one long one on the whole. The pieces of one call arrive in order, numbered from 0, and are
// joined here; the call itself comes last, says how many pieces came before it, and runs once
// with the whole. A stream that is out of order, over the limits or left idle is dropped with all
// it held, and its call is refused.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "lib/dispatch.hpp"

namespace velk::shell {

struct ArgPieceLimits {
  // What all open streams may hold together, text and bytes: about what one message of the
  // engine's own may carry.
  std::size_t max_bytes = std::size_t{256} << 20;
  // The page sends one stream at a time; a few more leave room for a reload while one was open.
  std::size_t max_streams = 8;
  // A stream with no new piece for this long was abandoned (its page went away mid-call).
  std::int64_t idle_ms = 30000;
};

// A call's arguments: their JSON text, and the large byte arrays that travelled beside it.
struct JoinedArgs {
  std::string text;
  ByteArgs bytes;
};

class ArgPieces {
 public:
  explicit ArgPieces(ArgPieceLimits limits = {}) : limits_(limits) {}

  // Piece `index` of call `id`: a stretch of its argument text, or of the byte array under the
  // top-level `key` (whose whole length is `total`). Piece 0 opens the stream. Says whether the
  // piece was taken; a refused piece drops its stream.
  bool put_text(const std::string& id, std::size_t index, std::string_view text, std::int64_t now_ms);
  bool put_bytes(const std::string& id, std::size_t index, const std::string& key, std::size_t total,
                 std::span<const std::uint8_t> bytes, std::int64_t now_ms);

  // The whole arguments of call `id`, whose text ends with `last` after the `pieces` pieces that
  // came before it; the reason, when they did not all arrive. The stream is gone either way.
  std::expected<JoinedArgs, std::string> take(const std::string& id, std::size_t pieces, std::string_view last);

  // Drops the streams idle for longer than the limit at `now_ms`; says how many.
  std::size_t expire(std::int64_t now_ms);
  // Drops every stream (the page that sent them went away).
  void clear();

  std::size_t open() const { return streams_.size(); }
  std::size_t held() const { return held_; }

 private:
  struct Stream {
    JoinedArgs args;
    std::size_t pieces = 0;
    std::size_t held = 0;
    std::int64_t last_ms = 0;
  };
  // The stream piece `index` of `id` belongs to, making room for `size` more bytes; null when the
  // piece is refused (and any stream of `id` dropped).
  Stream* accept(const std::string& id, std::size_t index, std::size_t size, std::int64_t now_ms);
  void drop(std::map<std::string, Stream>::iterator it);

  ArgPieceLimits limits_;
  std::map<std::string, Stream> streams_;
  std::size_t held_ = 0;
};

// Why a call whose pieces did not all arrive is refused.
inline constexpr char kArgsIncomplete[] = "arguments arrived incomplete";

}  // namespace velk::shell
