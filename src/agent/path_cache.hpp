#pragma once
// The search-path value handed to agent processes and used to look for the tools: taken from the
// application's PATH once and refreshed by a thread started at setup.
#include <expected>
#include <optional>
#include <string>

namespace velk {

// The cached value, filling the cache from PATH first when it is empty; none when PATH is not set
// or not valid Unicode.
std::optional<std::string> cached_path();

// Stores the current PATH when the cache is empty or holds a different value. An absent PATH
// changes nothing.
void refresh_path_cache();

// Starts the detached thread that runs refresh_path_cache once. Fails only when the thread cannot
// be created; the error is the system's text.
std::expected<void, std::string> start_path_cache_thread();

}  // namespace velk
