#include "shell/term_signal.hpp"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace velk::shell {

namespace {
int signal_pipe[2] = {-1, -1};

void on_signal(int) {
  char c = 1;
  // Async-signal-safe: the GUI thread reads it through the notifier.
  [[maybe_unused]] auto n = ::write(signal_pipe[1], &c, 1);
}
}  // namespace

void on_termination_request(QObject* owner, std::function<void()> on_term) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signal_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [on_term] {
    char c;
    [[maybe_unused]] auto n = ::read(signal_pipe[0], &c, 1);
    on_term();
  });
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

}  // namespace velk::shell
