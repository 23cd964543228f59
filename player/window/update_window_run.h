#pragma once
// The update window's run: 420 × 132, borderless, fixed, dragged from
// anywhere; painted every 100 ms while the update runs, every 4 s once it
// failed, until the window asks to close.

#include <memory>

#include "player/update_window/update_window_app.h"
#include "player/window/gl_window.h"

namespace hv::player {

WindowSpec update_window_spec();

class UpdateWindowRun {
 public:
  static Result<std::unique_ptr<UpdateWindowRun>> open(const WindowSpec& spec, UpdateWindowApp app);

  // One frame at `clock_s` seconds since the run began; false once the
  // window closes.
  bool frame(double clock_s, FramePixels* capture = nullptr);
  // Until the window closes; the time till the next frame comes from the
  // state.
  void run();

 private:
  UpdateWindowRun(std::unique_ptr<GlWindow> window, UpdateWindowApp app);
  std::unique_ptr<GlWindow> window_;
  UpdateWindowApp app_;
  std::chrono::milliseconds next_{100};
};

// The update run's exit status (0). Without a window (said on standard
// error) the update runs to its end unpainted.
int open_update_window(UpdateWindowApp app);

}  // namespace hv::player
