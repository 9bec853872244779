#pragma once
// Where the program's commands run: synchronous ones one at a time, in arrival order, on one
// serial thread (never the GUI thread, so a long listing does not freeze the window);
// asynchronous ones on a worker pool.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QThreadPool>

namespace velk::shell {

class CommandRunner {
 public:
  CommandRunner();
  ~CommandRunner();
  void run_serial(std::function<void()> task);
  void run_async(std::function<void()> task);

 private:
  void loop();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  QThreadPool pool_;
  std::thread serial_;
};

}  // namespace velk::shell
