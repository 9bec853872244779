#pragma once
// The `opts` argument of agent_run: the model and the reasoning effort, each optional.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk {

struct RunOpts {
  std::optional<std::string> model;
  std::optional<std::string> effort;
};

// An object {model, effort} (other keys ignored) or an array [model, effort], each member null or
// a text. The error is the reason for the argument error. Null never reaches this: the argument
// reader treats it as none.
std::expected<RunOpts, std::string> parse_run_opts(const nlohmann::json& value);

// A parsed JSON object keeps only the last of two equal keys, so a repeated field of `opts` can
// only be seen in the call's raw text: the reason for rejecting it ("duplicate field `model`"), or
// none. For the bridge to check agent_run's arguments with before it parses them.
std::optional<std::string> run_opts_duplicate_field(std::string_view args_json);

}  // namespace velk
