#pragma once
// The system's requests that the process end (as a desktop session makes at log-out), turned
// into calls the program can answer the careful way instead of dying at once.
#include <functional>

namespace velk::platform {

// From now on, calls `notify` on a thread of the platform layer's own each time the system asks
// the process to end: SIGTERM, SIGINT or SIGHUP; on Windows a console's break, close, log-off or
// shut-down. False when the system would not take the request (nothing is watched then).
bool on_termination_request(std::function<void()> notify);

}  // namespace velk::platform
