/*
 * Runs commands on one serial thread fed by a locked queue, and on a pool of up to eight workers.
 * Destruction lets the serial thread drain its queue, then waits up to a second for pool work.
 */
#include "shell/command_runner.hpp"

namespace velk::shell {

CommandRunner::CommandRunner() : serial_([this] { loop(); }) { pool_.setMaxThreadCount(8); }

CommandRunner::~CommandRunner() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  serial_.join();
  pool_.waitForDone(1000);
}

void CommandRunner::run_serial(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void CommandRunner::run_async(std::function<void()> task) { pool_.start(std::move(task)); }

void CommandRunner::loop() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      // Reached empty only when stopping, so tasks queued before stopping still run first.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

}  // namespace velk::shell
