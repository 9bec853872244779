#pragma once
#include <functional>

class QObject;

namespace velk::shell {

// Runs `on_term` on the GUI thread when the process is asked to end (SIGTERM, SIGINT, SIGHUP; on
// Windows a console's break or close), as a desktop session does at log-out, so the window
// closes the careful way.
void on_termination_request(QObject* owner, std::function<void()> on_term);

}  // namespace velk::shell
