/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of `notify` on a detached thread: the handler writes
 * one byte to a socket pair, and the thread reading the other end calls `notify` once per byte.
 * The handlers go in only after the reading thread exists.
 */
#include "platform/termination.hpp"

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velk::platform {

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char c = 1;
  // Async-signal-safe: the reading thread does the rest.
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &c, 1);
}

}  // namespace

bool on_termination_request(std::function<void()> notify) {
  if (signal_pipe[0] >= 0) return false;  // one listener per process
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return false;
  try {
    std::thread([fd = signal_pipe[0], notify = std::move(notify)] {
      for (;;) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // Stops on end of stream or on a read error other than an interruption.
        if (n <= 0) return;
        notify();
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  return true;
}

}  // namespace velk::platform
