/*
 * Reads agent_run's opts argument, and finds repeated fields in the raw text of the call's
 * arguments. parse_run_opts takes an already parsed object or two-element array and checks each
 * field with member. run_opts_duplicate_field streams the text through DuplicateFinder, a SAX
 * handler that tracks nesting depth so that only keys directly inside the top-level "opts" object
 * are counted.
 */
#include "agent/run_opts.hpp"

#include <fmt/format.h>
#include <vector>

#include "agent/agent_texts.hpp"
#include "lib/dispatch.hpp"
#include "lib/wire_texts.hpp"

namespace velk {

using nlohmann::json;

namespace {

// Null means absent; any other value that is not a text is an error built by invalid_type.
std::expected<std::optional<std::string>, std::string> member(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) return std::unexpected(invalid_type(v, wire::kExpectString));
  return v.get<std::string>();
}

// Watches the SAX events of the arguments object for a key repeated directly inside its "opts"
// member (when that is an object).
struct DuplicateFinder : nlohmann::json_sax<json> {
  int depth = 0;             // nesting of objects and arrays
  bool key_is_opts = false;  // the last top-level key was "opts"
  int opts_depth = -1;       // depth of the opts object while inside it
  bool seen_model = false, seen_effort = false;
  std::optional<std::string> found;

  bool open(bool object) {
    ++depth;
    // The arguments object is depth 1, so in {"opts":{...}} the opts object opens at depth 2, and
    // its model and effort flags start fresh.
    if (object && depth == 2 && key_is_opts) {
      opts_depth = depth;
      seen_model = seen_effort = false;
    }
    key_is_opts = false;
    return true;
  }
  bool close() {
    // Only the close at the opts object's own depth leaves it; deeper objects inside it do not.
    if (depth == opts_depth) opts_depth = -1;
    --depth;
    return true;
  }
  bool scalar() {
    key_is_opts = false;
    return true;
  }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth == 1) key_is_opts = k == "opts";
    // Only the first repeat is kept: {"opts":{"model":"a","model":"b"}} gives the duplicate-field
    // text for model. Keys nested deeper inside opts are not at opts_depth and are ignored.
    if (depth == opts_depth && !found) {
      bool* seen = k == "model" ? &seen_model : k == "effort" ? &seen_effort : nullptr;
      if (seen && *seen) found = fmt::format(fmt::runtime(agent_text::kDuplicateField), k);
      if (seen) *seen = true;
    }
    return true;
  }
  // Returning false stops the parse, and found keeps whatever was recorded before the error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

std::expected<RunOpts, std::string> parse_run_opts(const json& value) {
  RunOpts out;
  if (value.is_object()) {
    if (auto it = value.find("model"); it != value.end()) {
      auto m = member(*it);
      if (!m) return std::unexpected(m.error());
      out.model = *m;
    }
    if (auto it = value.find("effort"); it != value.end()) {
      auto e = member(*it);
      if (!e) return std::unexpected(e.error());
      out.effort = *e;
    }
    return out;
  }
  if (value.is_array()) {
    // An array of any other length is rejected with its size, such as 1 for ["opus"].
    if (value.size() != 2) return std::unexpected(fmt::format(fmt::runtime(agent_text::kOptsLength), value.size()));
    // The model is checked first, so its error is the one reported when both members are wrong.
    auto m = member(value[0]);
    if (!m) return std::unexpected(m.error());
    auto e = member(value[1]);
    if (!e) return std::unexpected(e.error());
    out.model = *m;
    out.effort = *e;
    return out;
  }
  return std::unexpected(invalid_type(value, agent_text::kOptsExpected));
}

std::optional<std::string> run_opts_duplicate_field(std::string_view args_json) {
  DuplicateFinder finder;
  // Non-strict parsing does not require the text to end after the first value. The parser's own
  // result is ignored; only found is returned.
  json::sax_parse(args_json, &finder, json::input_format_t::json, false);
  return finder.found;
}

}  // namespace velk
