#include "platform/threads/detached.h"

#include <pthread.h>

#include <memory>

#include "platform/fs/files.h"
#include "platform/os/thread_priority.h"
#include "platform/threads/signal_stack.h"

namespace hv {

namespace {

void* run(void* arg) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(arg));
  ensure_signal_stack();
  set_thread_priority(ThreadPriority::Normal);
  (*fn)();
  return nullptr;
}

}  // namespace

Status spawn_detached(std::size_t stack_bytes, std::function<void()> fn) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr); e != 0) return fail(system_error_text(e));
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int e = pthread_attr_setstacksize(&attr, stack_bytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(fn));
  pthread_t thread;
  if (e == 0) e = pthread_create(&thread, &attr, run, owned.get());
  pthread_attr_destroy(&attr);
  if (e != 0) return fail(system_error_text(e));
  owned.release();
  return {};
}

}  // namespace hv
