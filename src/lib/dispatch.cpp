/*
 * Turns a call's argument text into a JSON value, reads typed arguments out of it, and runs the
 * matching command entry. parse_args and parse_facility_args first bound nesting with
 * json_depth_within, then parse. find_command picks an entry by exact name, and run_command builds
 * an ArgReader over the parsed arguments and any out-of-band byte arrays. An ArgReader latches its
 * first failure in failed_ and error_, and that error replaces whatever the handler returned.
 * Rejection texts are built from the wire format strings.
 */
#include "lib/dispatch.hpp"

#include <cmath>
#include <fmt/format.h>

#include "lib/json_text.hpp"
#include "lib/wire_texts.hpp"

namespace velk {

using nlohmann::json;

// Scalars show their value, arrays and objects only their kind. A string is re-escaped through
// dump, so a"b shows as string "a\"b".
std::string describe_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    // Unsigned numbers are handled on their own, so values above the int64 range print exactly.
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
    case json::value_t::string: return "string " + json(v.get<std::string>()).dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string invalid_type(const json& v, std::string_view expected) {
  return fmt::format(wire::kInvalidType, describe_json(v), expected);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format(wire::kInvalidArgs, key, command, reason);
}

static std::string too_deep() { return fmt::format("arguments nested deeper than {} levels", kMaxJsonDepth); }

std::expected<json, std::string> parse_facility_args(std::string_view text) {
  if (!json_depth_within(text)) return std::unexpected(too_deep());
  // Parsing without exceptions yields a discarded value on bad text, which becomes the empty
  // object. Later reads then fail as missing keys instead of failing on the parse.
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return json::object();
  return parsed;
}

ArgReader::ArgReader(std::string_view command, const json& args, ByteArgs* byte_args)
    : command_(command), args_(args), byte_args_(byte_args) {}

const json* ArgReader::lookup(std::string_view key) const {
  // Arguments that are not an object, such as an array, make every key read as missing.
  if (failed_ || !args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void ArgReader::fail(std::string_view key, const std::string& reason) {
  // Only the first failure is kept; later reasons are dropped.
  if (failed_) return;
  failed_ = true;
  error_ = invalid_args(command_, key, reason);
}

const json* ArgReader::require(std::string_view key) {
  if (failed_) return nullptr;
  const json* v = lookup(key);
  if (!v) fail(key, fmt::format(wire::kMissingKey, command_, key));
  return v;
}

std::string ArgReader::str(std::string_view key) {
  const json* v = require(key);
  if (!v) return {};
  if (!v->is_string()) {
    fail(key, invalid_type(*v, wire::kExpectString));
    return {};
  }
  return v->get<std::string>();
}

double ArgReader::num(std::string_view key) {
  const json* v = require(key);
  if (!v) return 0;
  if (!v->is_number()) {
    fail(key, invalid_type(*v, wire::kExpectNumber));
    return 0;
  }
  return v->get<double>();
}

std::vector<std::uint8_t> ArgReader::bytes(std::string_view key) {
  // A byte array sent apart from the JSON text takes precedence over the key's placeholder, and it
  // is moved out of the map, not copied.
  if (byte_args_ && !failed_)
    if (auto it = byte_args_->find(key); it != byte_args_->end()) return std::move(it->second);
  const json* v = require(key);
  if (!v) return {};
  if (!v->is_array()) {
    fail(key, invalid_type(*v, wire::kExpectSequence));
    return {};
  }
  std::vector<std::uint8_t> out;
  out.reserve(v->size());
  for (const json& b : *v) {
    if (b.is_number_unsigned() || b.is_number_integer()) {
      // An unsigned value above 255 becomes 256 before conversion, so it cannot wrap into range.
      // For example, 2^64−1 turns into 256 and is refused, and −1 fails n >= 0. A float such as
      // 1.0 is refused as a wrong type.
      std::int64_t n = b.is_number_unsigned() && b.get<std::uint64_t>() > 255 ? 256 : b.get<std::int64_t>();
      if (n >= 0 && n <= 255) {
        out.push_back(static_cast<std::uint8_t>(n));
        continue;
      }
      fail(key, fmt::format(wire::kInvalidValue, describe_json(b), wire::kExpectByte));
    } else {
      fail(key, invalid_type(b, wire::kExpectByte));
    }
    // The first bad element ends the read with an empty vector; later elements are not checked.
    return {};
  }
  return out;
}

json ArgReader::value(std::string_view key) {
  if (byte_args_ && !failed_)
    if (auto it = byte_args_->find(key); it != byte_args_->end()) return json(it->second);
  const json* v = require(key);
  return v ? *v : json();
}

std::optional<std::string> ArgReader::opt_str(std::string_view key) {
  // Absent or null gives nullopt; any other non-string is refused.
  return opt<std::string>(key, [](const json& v) -> std::expected<std::string, std::string> {
    if (!v.is_string()) return std::unexpected(invalid_type(v, wire::kExpectString));
    return v.get<std::string>();
  });
}

std::expected<json, std::string> parse_args(std::string_view command, std::string_view text) {
  // The JSON library walks values recursively: nesting is bounded before anything is parsed.
  if (!json_depth_within(text)) return std::unexpected(fmt::format(wire::kInvalidArgsWhole, command, too_deep()));
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    // what() starts with the library's own tag; the rest says where and why.
    std::string_view why = e.what();
    // The library's tag, up to and including the first "] ", is cut off, so only the position and
    // the cause reach the page.
    if (auto tag_end = why.find("] "); why.starts_with("[json.exception") && tag_end != why.npos)
      why.remove_prefix(tag_end + 2);
    return std::unexpected(fmt::format(wire::kArgsNotJson, command, why));
  }
}

const CommandEntry* find_command(std::span<const CommandEntry> table, std::string_view name) {
  // A linear scan; the first entry with an equal name wins.
  for (const CommandEntry& entry : table)
    if (entry.name == name) return &entry;
  return nullptr;
}

Reply run_command(const CommandEntry& entry, const json& args, CallContext& ctx, ByteArgs* byte_args) {
  ArgReader reader(entry.name, args, byte_args);
  Reply r = entry.run(entry, reader, ctx);
  // Handlers check ok() before acting; an argument error always wins over whatever they return.
  if (!reader.ok()) return std::unexpected(reader.error());
  return r;
}

// The page's not-found text for an unknown name.
std::string command_not_found(std::string_view name) { return fmt::format(wire::kCommandNotFound, name); }

}  // namespace velk
