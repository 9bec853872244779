#pragma once
// The shell's own facilities (dialogs, clipboard, HTTP, opener, process, window, updater): named
// operations the page calls as "<facility>|<operation>", checked against the capability list.
// Operations run on the GUI thread and answer exactly once, possibly later.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/dispatch.hpp"

namespace velk::shell {

using Answer = std::function<void(Reply)>;
using FacilityOp = std::function<void(const nlohmann::json& args, Answer answer)>;

struct Facility {
  std::string name;
  std::map<std::string, FacilityOp> operations;
  // The argument that holds the URL an operation reaches, for the capability's scope check.
  std::map<std::string, std::string> url_argument;
};

class FacilityRegistry {
 public:
  void add(Facility f) { facilities_.push_back(std::move(f)); }
  const Facility* find(std::string_view name) const {
    for (const Facility& f : facilities_)
      if (f.name == name) return &f;
    return nullptr;
  }
  const std::vector<Facility>& all() const { return facilities_; }

 private:
  std::vector<Facility> facilities_;  // in registration order
};

}  // namespace velk::shell
