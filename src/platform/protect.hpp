#pragma once
// Credentials at rest, protected for the current user. `purpose` binds the protected form to the
// setting it belongs to, so a value copied under another key does not turn back. `app_id` names
// the application's per-user data folder, where the Linux form keeps its master key.
#include <expected>
#include <string>
#include <string_view>

namespace velk::platform {

std::expected<std::string, std::string> protect_secret(std::string_view app_id, std::string_view purpose,
                                                       std::string_view plain);
std::expected<std::string, std::string> unprotect_secret(std::string_view app_id, std::string_view purpose,
                                                         std::string_view sealed);

}  // namespace velk::platform
