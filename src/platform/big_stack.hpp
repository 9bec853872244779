#pragma once
// A job run on a thread of its own with a stack of a given size (the standard thread takes no
// size), waited for.
#include <cstddef>
#include <functional>

namespace velk::platform {

// Runs `job` on a new thread whose stack holds `stack_bytes` and returns once it has ended;
// false when the system could not start such a thread (the job did not run).
bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& job);

}  // namespace velk::platform
