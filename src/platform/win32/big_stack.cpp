/*
 * Runs a job on a new thread with the requested stack reservation and waits for it to end.
 */
#include "platform/big_stack.hpp"

#include <windows.h>

namespace velk::platform {

namespace {
DWORD WINAPI run_job(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}
}  // namespace

bool run_with_stack(std::size_t stack_bytes, const std::function<void()>& job) {
  // The const_cast only passes the job through CreateThread's void pointer. Returns false, without
  // running the job, when no thread can be made.
  HANDLE thread = CreateThread(nullptr, stack_bytes, run_job, const_cast<std::function<void()>*>(&job),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

}  // namespace velk::platform
