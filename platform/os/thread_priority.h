#pragma once
// Thread priorities. A thread raised above normal runs 5 nice steps below the
// priority the program started at. Linux gives every new thread and child
// process its creator's priority, so threads and processes started by a
// raised thread are brought back to the starting priority on purpose: ours
// by the code that starts them, any other's by the system (a raised thread
// asks it to start its children at nice 0, below which it raised).

#include <cstdint>
#include <functional>

namespace hv {

// A lowered thread runs 10 nice steps above the starting priority: work the
// frame never waits for, which takes the processors the frame's own threads
// leave (on a device that draws on the processors, those its rasterizer
// leaves). Coming back up needs privilege, so only threads that stay
// lowered for good are lowered.
enum class ThreadPriority : std::uint8_t { Normal, Raised, Lowered };

// Sets the calling thread's priority. Raising needs privilege on most
// systems; refused, the thread keeps its priority and the raise is not asked
// again on this thread. Never fails the caller.
void set_thread_priority(ThreadPriority wanted);

// The calling thread's nice value as the system holds it.
int thread_nice();

// Runs `start` (which starts a child process) with the calling thread at the
// program's starting priority, so that the child begins there, then puts the
// thread back where it was.
void at_starting_priority(const std::function<void()>& start);

}  // namespace hv
