#pragma once
// JSON text of a reply, byte for byte what nlohmann's compact dump (invalid UTF-8 replaced)
// gives, but copying long runs of plain text in bulk: a workspace load answers tens of
// megabytes of draft text and image data.
#include <string>

#include <nlohmann/json.hpp>

namespace velk {

std::string json_text(const nlohmann::ordered_json& value);

}  // namespace velk
