#pragma once
// One beat of a spinning wait: tells the processor that the thread only
// waits, which leaves the core to its other thread and saves power.

namespace hv {

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace hv
