#pragma once
// Which of the shell's own facility operations the page of a window may call. The program's own
// commands need no entry: only "<facility>|<operation>" calls are checked here.
#include <expected>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velk::shell {

struct Grant {
  std::set<std::string> operations;
  std::set<std::string> schemes;  // empty: the operations take no URL
};

struct CapabilityList {
  std::set<std::string> windows;
  bool local_only = true;
  std::map<std::string, Grant> grants;  // by facility
};

std::expected<CapabilityList, std::string> parse_capabilities(std::string_view text);

// Every operation the shell knows, granted or not; anything else is not a command at all.
bool is_known_operation(std::string_view facility, std::string_view operation);

// Checks one call: the window's label, whether its page is local, the operation, and the URL the
// operation would reach (empty when it takes none). The error is the refusal text for the page.
std::expected<void, std::string> check_call(const CapabilityList& caps, std::string_view window, bool local_page,
                                            std::string_view facility, std::string_view operation,
                                            std::string_view url);

}  // namespace velk::shell
