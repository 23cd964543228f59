#pragma once
// SDL's subsystem start-up is not safe to run from two threads at once: the
// window (main thread) and the audio output (simulation thread) may both
// start theirs. Whoever calls SDL_Init or SDL_InitSubSystem holds this.

#include <mutex>
#include <string_view>

namespace hv {

inline std::mutex& sdl_init_mutex() {
  static std::mutex m;
  return m;
}

// Without a display SDL's video falls back to drivers that show nothing
// (and carry no surface to draw on): for a window that is no display.
inline bool shows_nothing(std::string_view video_driver) {
  return video_driver == "offscreen" || video_driver == "dummy" || video_driver == "evdev";
}

}  // namespace hv
