#pragma once
// Spinning waits, for waits shorter than a sleeping thread takes to wake.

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

// The beats of one wait: a while of pauses, then the processor offered to
// others between looks, so that a thread the system would run in this
// one's place (the one being waited for, or any other) is let in.
class SpinWait {
 public:
  void once() {
    if (spins_ < kPauses) {
      ++spins_;
      spin_pause();
      return;
    }
    std::this_thread::yield();
  }

 private:
  static constexpr std::uint32_t kPauses = 1u << 11;
  std::uint32_t spins_ = 0;
};

}  // namespace hv
