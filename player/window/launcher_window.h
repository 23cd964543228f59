#pragma once
// The launcher's main window and its loop: frames come on input, on a
// repaint a frame asked for, or when a background thread wakes the
// window; between them the loop sleeps in the event queue.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "player/app/launcher_state.h"
#include "player/launcher/launch_options.h"
#include "player/window/gl_window.h"

namespace hv::player {

// When the next frame is due.
class FrameSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  // Input came: a frame now, and more while what it moved settles (a fifth
  // of a second, and three frames at least).
  void input(Clock::time_point now);
  // A frame asked for another after `seconds`; the earliest ask wins.
  void repaint_after(Clock::time_point now, double seconds);
  void frame_now(Clock::time_point now) { repaint_after(now, 0); }
  // How long the loop may wait for an event; none: until one comes.
  std::optional<std::chrono::milliseconds> wait(Clock::time_point now) const;
  bool due(Clock::time_point now) const { return due_ && *due_ <= now; }
  // A frame ran: what was due is done.
  void ran(Clock::time_point now);
  // The picture the frame drew, as a digest: one unlike the last drawn
  // asks for another frame, until two frames agree (what a frame laid out
  // shows by the next), so the loop never sleeps on a window drawn at a
  // size it measured only then. A picture that keeps changing on its own
  // gets a few such frames in a row at most.
  void drew(Clock::time_point now, std::uint64_t picture);

 private:
  std::optional<Clock::time_point> due_;
  std::optional<std::uint64_t> picture_;
  int changed_frames_ = 0;
  std::optional<Clock::time_point> settle_until_;
  int settle_frames_ = 0;
};

// The launcher window: 1920 × 1080 centred (at least 390 × 560),
// borderless, "Halvern Rire" with the kit's icon.
WindowSpec launcher_window_spec();

// The launcher's window with its state, stepped by the loop or by a test.
class LauncherWindow {
 public:
  // The window is made first, then the state (the stored session is
  // renewed while the window waits for its first frame).
  static Result<std::unique_ptr<LauncherWindow>> open(const WindowSpec& spec,
                                                      const std::function<LauncherApp()>& make_state);

  // Waits for an event or the next due frame, handles every waiting event
  // and runs the frame when one is due. False once the window's run ended.
  bool step();
  // Handles what is waiting without waiting and runs one frame.
  bool frame(FramePixels* capture = nullptr);
  // Runs until the window closes.
  void run();
  // Nothing is due: the loop's next step sleeps until an event comes.
  bool idle() const { return !schedule_.wait(FrameSchedule::Clock::now()); }

  LauncherApp& app() { return app_; }
  GlWindow& window() { return *window_; }

 private:
  LauncherWindow() = default;
  bool handle_waiting();
  bool run_frame(FramePixels* capture);

  std::unique_ptr<GlWindow> window_;
  LauncherApp app_;
  FrameSchedule schedule_;
  bool ended_ = false;
};

// The launcher window's whole run with the start options: the exit status.
int open_launcher_window(const LaunchOptions& options);

}  // namespace hv::player
