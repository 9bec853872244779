/*
 * Turns the JSON capability list into per-facility grants and checks each facility call against
 * it. parse_capabilities accepts only operations listed in kKnown, so a list cannot grant anything
 * the shell lacks. check_call tests, in order, the window label, the page's locality and the
 * granted operation. When the grant names schemes and a URL is given, it then also tests the URL's
 * lowercased scheme.
 */
#include "shell/capabilities.hpp"

#include <array>
#include <cctype>
#include <utility>

#include <fmt/format.h>

namespace velk::shell {

using nlohmann::json;

namespace {

// The shell's facility operations. Some exist only to be refused by name (exit, clipboard writing,
// revealing a path through the opener).
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kKnown{{
    {"app", "version"},
    {"app", "name"},
    {"app", "identifier"},
    {"window", "start_dragging"},
    {"window", "toggle_maximize"},
    {"clipboard", "read_text"},
    {"clipboard", "write_text"},
    {"dialog", "message"},
    {"dialog", "open"},
    {"dialog", "save"},
    {"http", "fetch_send"},
    {"http", "fetch_read_body"},
    {"http", "fetch_cancel"},
    {"opener", "open_url"},
    {"opener", "reveal_item_in_dir"},
    {"process", "restart"},
    {"process", "exit"},
    {"updater", "check"},
    {"updater", "download"},
    {"updater", "install"},
    {"updater", "download_and_install"},
}};

std::string scheme_of(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string s(url.substr(0, colon));
  for (char& c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

}  // namespace

bool is_known_operation(std::string_view facility, std::string_view operation) {
  for (auto& [f, o] : kKnown)
    if (f == facility && o == operation) return true;
  return false;
}

std::expected<CapabilityList, std::string> parse_capabilities(std::string_view text) {
  // Parsing without exceptions marks bad input as discarded, so malformed text becomes an error
  // value instead of throwing.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected(std::string("capability list is not JSON"));
  CapabilityList caps;
  for (const json& w : doc.value("windows", json::array()))
    if (w.is_string()) caps.windows.insert(w.get<std::string>());
  // A missing localOnly keeps the stricter default of true.
  caps.local_only = doc.value("localOnly", true);
  const json grants = doc.value("grants", json::object());
  for (auto& [facility, g] : grants.items()) {
    Grant grant;
    // A grant is either a bare array of operations or an object with operations and schemes;
    // schemes are read from the object form only.
    const json ops = g.is_array() ? g : g.value("operations", json::array());
    for (const json& o : ops) {
      // One unknown or non-string operation rejects the whole list, not just that entry.
      if (!o.is_string() || !is_known_operation(facility, o.get<std::string>()))
        return std::unexpected(fmt::format("capability list grants an unknown operation of {}", facility));
      grant.operations.insert(o.get<std::string>());
    }
    if (g.is_object())
      for (const json& s : g.value("schemes", json::array()))
        if (s.is_string()) grant.schemes.insert(s.get<std::string>());
    caps.grants[facility] = std::move(grant);
  }
  return caps;
}

std::expected<void, std::string> check_call(const CapabilityList& caps, std::string_view window, bool local_page,
                                            std::string_view facility, std::string_view operation,
                                            std::string_view url) {
  std::string name = fmt::format("{}|{}", facility, operation);
  auto refused = [&] {
    return std::unexpected(
        fmt::format("{} not allowed: the capability list of window `{}` does not grant it", name, window));
  };
  // This and the missing-operation case give the same refusal text, so the page cannot tell which
  // check failed.
  if (!caps.windows.contains(std::string(window)) || (caps.local_only && !local_page)) return refused();
  auto g = caps.grants.find(std::string(facility));
  if (g == caps.grants.end() || !g->second.operations.contains(std::string(operation))) return refused();
  if (!g->second.schemes.empty() && !url.empty()) {
    std::string scheme = scheme_of(url);
    if (!g->second.schemes.contains(scheme))
      return std::unexpected(fmt::format("{} refused: the scheme `{}` is not allowed", name, scheme));
  }
  return {};
}

}  // namespace velk::shell
