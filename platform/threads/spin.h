#pragma once
// Spinning waits, for waits shorter than a sleeping thread takes to wake.

#include <chrono>
#include <cstdint>
#include <thread>

namespace hv {

// One beat of a spinning wait: tells the processor that the thread only
// waits, which leaves the core to its other thread and saves power.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The beats of one wait: pauses for a while, then the processor offered to
// others between looks, so that a thread the system would run in this
// one's place (the one being waited for, or any other) is let in.
class SpinWait {
 public:
  // By default it pauses about as long as the closing work between two
  // steps of a run mostly takes.
  explicit SpinWait(std::chrono::microseconds pausing = std::chrono::microseconds(50)) : pausing_(pausing) {}

  void once() {
    if (!yielding_) {
      spin_pause();
      // A pause takes from a few to over a hundred cycles, by processor:
      // the clock says when the pausing is over.
      if (pauses_++ % 32 != 0) return;
      const auto now = std::chrono::steady_clock::now();
      if (pauses_ == 1) yield_at_ = now + pausing_;
      if (now < yield_at_) return;
      yielding_ = true;
    }
    std::this_thread::yield();
  }

 private:
  std::chrono::microseconds pausing_;
  std::chrono::steady_clock::time_point yield_at_;
  std::uint32_t pauses_ = 0;
  bool yielding_ = false;
};

}  // namespace hv
