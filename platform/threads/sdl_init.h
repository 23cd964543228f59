#pragma once
// SDL's subsystem start-up is not safe to run from two threads at once: the
// window (main thread) and the audio output (simulation thread) may both
// start theirs. Whoever calls SDL_Init or SDL_InitSubSystem holds this.

#include <mutex>

namespace hv {

inline std::mutex& sdl_init_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace hv
