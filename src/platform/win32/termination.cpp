#include "platform/termination.hpp"

#include <windows.h>

#include <mutex>

namespace velk::platform {

namespace {

std::mutex lock;
std::function<void()>* listener = nullptr;

// Runs on a thread the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      std::lock_guard g(lock);
      if (listener) (*listener)();
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

bool on_termination_request(std::function<void()> notify) {
  std::lock_guard g(lock);
  if (listener) return false;  // one listener per process
  // Kept for the process's life: the system may call in at any moment until it ends.
  listener = new std::function<void()>(std::move(notify));
  if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
    delete listener;
    listener = nullptr;
    return false;
  }
  return true;
}

}  // namespace velk::platform
