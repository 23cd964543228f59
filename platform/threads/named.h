#pragma once
// Threads carry names ("halvern-sim", "halvern-gi"); Linux keeps 15 bytes.
// Every thread the program starts goes through spawn_named or the worker pool.

#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/os/thread_priority.h"
#include "platform/threads/signal_stack.h"

namespace hv {

// Names the calling thread; longer names are cut to 15 bytes.
void set_thread_name(std::string_view name);
// The calling thread's name as the system holds it.
std::string thread_name();

// Starts a thread that names itself, takes its own alternate signal stack
// (so a stack overflow on it can still be reported) and runs at normal
// priority, whatever its creator's, before running `fn`.
template <class Fn>
std::thread spawn_named(std::string name, Fn&& fn) {
  return std::thread([name = std::move(name), fn = std::forward<Fn>(fn)]() mutable {
    set_thread_name(name);
    ensure_signal_stack();
    set_thread_priority(ThreadPriority::Normal);
    fn();
  });
}

}  // namespace hv
