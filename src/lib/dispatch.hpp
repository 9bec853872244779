#pragma once
// The page's named calls: each command takes its arguments out of one JSON object by key, in a
// fixed order, and answers a JSON value or the error text the page shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/app.hpp"

namespace velk {

using Reply = std::expected<nlohmann::ordered_json, std::string>;

enum class RunMode {
  Sync,     // one at a time, in arrival order, on the serial command thread
  SyncGui,  // like Sync, but the handler runs on the GUI thread (it touches the window)
  Async,    // on the worker pool, concurrently with everything else
};

struct CallContext {
  App& app;
  WindowRef window;
  std::string_view raw_args;  // the arguments as the page sent them, JSON text
};

// Byte arrays that reached the native side apart from the arguments' JSON text (large ones travel
// so, never as a JSON document), by top-level key; the JSON text holds an empty array in their place.
using ByteArgs = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

// The arguments' JSON text as a value; text that is not JSON reads as the empty object. Refused,
// before the text is parsed, when arrays or objects nest deeper than kMaxJsonDepth.
std::expected<nlohmann::json, std::string> parse_facility_args(std::string_view text);

// Reads the arguments of one call. After the first missing or mistyped key every further read
// is a no-op returning a default, and error() holds the rejection text naming that first key.
class ArgReader {
 public:
  // `args` and `byte_args` must outlive the reader; a byte array in `byte_args` stands for the
  // value of its key in `args`.
  ArgReader(std::string_view command, const nlohmann::json& args, ByteArgs* byte_args = nullptr);

  std::string str(std::string_view key);
  double num(std::string_view key);
  std::vector<std::uint8_t> bytes(std::string_view key);
  nlohmann::json value(std::string_view key);
  std::optional<std::string> opt_str(std::string_view key);

  // An optional argument of a command-specific form: absent and null are none; otherwise `parse`
  // gives the value or the reason it was refused.
  template <class T, class Parse>
  std::optional<T> opt(std::string_view key, Parse parse) {
    const nlohmann::json* v = lookup(key);
    if (!v || v->is_null()) return std::nullopt;
    std::expected<T, std::string> r = parse(*v);
    if (!r) {
      fail(key, r.error());
      return std::nullopt;
    }
    return std::move(*r);
  }

  // Rejects the call on `key` with `reason`, unless an earlier key already did.
  void reject(std::string_view key, const std::string& reason) { fail(key, reason); }

  bool ok() const { return !failed_; }
  const std::string& error() const { return error_; }

 private:
  const nlohmann::json* lookup(std::string_view key) const;
  const nlohmann::json* require(std::string_view key);
  void fail(std::string_view key, const std::string& reason);

  std::string command_;
  const nlohmann::json& args_;
  ByteArgs* byte_args_;
  bool failed_ = false;
  std::string error_;
};

// How a JSON value is named in a type-mismatch reason, e.g. `string "a"` or `integer \`5\``.
std::string describe_json(const nlohmann::json& v);

// The reason a value of the wrong JSON type is refused, e.g. "invalid type: null, expected a string".
std::string invalid_type(const nlohmann::json& v, std::string_view expected);

// The whole rejection text of a call whose argument `key` was refused for `reason`.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

// The arguments' JSON text as one object, or the rejection text saying why it is not one.
std::expected<nlohmann::json, std::string> parse_args(std::string_view command, std::string_view text);

// How one argument is read: the kinds of ArgReader's methods; the optional ones may be absent or null.
enum class ArgKind { Str, Num, Bytes, Value, OptStr, Opt };

constexpr bool is_optional(ArgKind k) { return k == ArgKind::OptStr || k == ArgKind::Opt; }

struct ArgSlot {
  std::string_view key;
  ArgKind kind = ArgKind::Str;
};

inline constexpr std::size_t kMaxArgs = 6;

struct CommandEntry {
  std::string_view name;
  RunMode mode;
  std::array<ArgSlot, kMaxArgs> arg_slots;  // the first arg_count are the arguments, in reading order
  std::size_t arg_count;
  Reply (*run)(const CommandEntry& self, ArgReader& args, CallContext& ctx);

  std::span<const ArgSlot> args() const { return {arg_slots.data(), arg_count}; }
};

// Exact, case-sensitive lookup in `table`; null for a name that is not a command there. The table
// itself belongs to the composition root, which hands it to whoever dispatches.
const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name);

// Reads the arguments and runs the handler on the calling thread.
Reply run_command(const CommandEntry& entry, const nlohmann::json& args, CallContext& ctx,
                  ByteArgs* byte_args = nullptr);

std::string command_not_found(std::string_view name);

// Turns a handler's result into a reply: values become JSON, nothing becomes null.
template <class T>
Reply to_reply(std::expected<T, std::string> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return nlohmann::ordered_json(std::move(*r));
}
inline Reply to_reply(std::expected<void, std::string> r) {
  if (!r) return std::unexpected(std::move(r.error()));
  return nlohmann::ordered_json(nullptr);
}

}  // namespace velk
