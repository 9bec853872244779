#pragma once
// The updater as one of the shell's facilities, registered by start-up.
#include <expected>
#include <string>

#include "lib/app.hpp"
#include "shell/facility.hpp"
#include "shell/manifest.hpp"

namespace velk::shell {

// Registers the updater from the manifest's settings; fails when they are missing or malformed.
// Download progress reaches the page through `emit`.
std::expected<Facility, std::string> updater_facility(const AppManifest& manifest, EventSink emit);

}  // namespace velk::shell
