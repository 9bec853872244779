/*
 * Runs a job on a new thread with the requested stack size and blocks until it ends, so the caller
 * sees an ordinary call with a bigger stack.
 */
#include "platform/big_stack.hpp"

#include <pthread.h>

namespace velk::platform {

namespace {
void* run_job(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}
}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                 pthread_create(&thread, &attr, run_job, const_cast<std::function<void()>*>(&job)) == 0;
  pthread_attr_destroy(&attr);
  // False if the attributes, the stack size or the thread fail; the job then never ran.
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace velk::platform
