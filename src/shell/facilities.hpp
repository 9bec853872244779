#pragma once
// The facilities other than HTTP, each a small table of operations.
#include <functional>
#include <string>

#include "lib/app.hpp"
#include "shell/facility.hpp"
#include "shell/manifest.hpp"

class QWidget;

namespace velk::shell {

Facility dialog_facility(QWidget* window);
Facility clipboard_facility();
Facility opener_facility();
// `restart` closes the window the careful way (the page flushes first), then starts a new process.
Facility process_facility(std::function<void()> restart);
Facility window_facility(QWidget* window);
Facility app_facility(const AppManifest& manifest);

}  // namespace velk::shell
