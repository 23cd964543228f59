#pragma once
// The UI toolkit's window side over an SDL2 window, in place of the
// toolkit's own SDL backend (which reads the pointer and the keys once a
// frame and so loses what came and went between frames): events become
// queued UI input, and each frame begins with the display's size and scale,
// the clock and that frame's share of the queue.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input/input_queue.h"

struct SDL_Window;
union SDL_Event;

namespace hv::ui {

// Typed text reaches the UI only without Ctrl or Command held and when
// every character is printable: nothing below U+0020, no U+007F, no private
// use (U+E000..U+F8FF, U+F0000..U+FFFFD, U+100000..U+10FFFD).
bool text_is_typed(std::string_view utf8, bool ctrl_or_command);

// The window event as UI input, `mods` (kMod*) held as it came; none for
// what the UI does not take (key repeats among them: the toolkit repeats a
// held key by the clock).
std::optional<InputEvent> ui_input_from_sdl(const SDL_Event& event, uint8_t mods);

// Seconds on the clock of the events' times.
double ui_input_now();

// The system clipboard's text. On X11, text another program owns is read
// from the X server directly, so that a large text sent in parts arrives
// whole; this program's own goes through SDL.
std::string clipboard_text(SDL_Window* window);

class SdlUiPlatform {
 public:
  // Takes the current toolkit context: its key numbering, the clipboard
  // through SDL (a caller may set its own after).
  explicit SdlUiPlatform(SDL_Window* window);
  ~SdlUiPlatform();
  SdlUiPlatform(const SdlUiPlatform&) = delete;
  SdlUiPlatform& operator=(const SdlUiPlatform&) = delete;

  // Queues the event when it is this window's UI input.
  void feed(const SDL_Event& event);

  // Begins the current context's frame: the display size and scale, the
  // step of the clock and this frame's share of the queue, which it gives
  // back in order for the window's own handling. `typing`: typed text had a
  // taker in the last frame (the kit's `typing_wanted`); `held`: a field is
  // to be given the keyboard in this one (`typing_held`).
  std::vector<InputEvent> new_frame(bool typing = false, bool held = false);

  InputQueue& queue() { return queue_; }
  // Seconds since the person made the input of the frame begun last
  // (InputQueue::made_at).
  double input_age() const { return input_age_; }
  // Seconds since the last press of the primary button was made; none
  // before any.
  std::optional<double> primary_press_age() const { return primary_press_age_; }

  // Points of the UI per point of the window: the UI's sizes, text and hit
  // areas grow by it, its display shrinks by it and the pointer is divided
  // by it. 1 unless set.
  void set_zoom(float zoom) { zoom_ = zoom > 0 ? zoom : 1; }
  float zoom() const { return zoom_; }

 private:
  SDL_Window* window_;
  InputQueue queue_;
  float zoom_ = 1;
  double last_frame_ = -1;
  double input_age_ = 0;
  std::optional<double> primary_press_age_;
  uint8_t mods_ = 0;  // as of the last key event fed
};

// The UI's points across `window_points` of the window at `zoom`, in whole
// points: the toolkit puts panels on whole points, and so they reach the
// window's far edges.
float zoomed_points(int window_points, float zoom);

// Tests of input at a slow frame rate set HALVERN_TEST_FRAME_MS: each frame
// of a window then takes at least that long, as on a slow device. Waits out
// the rest of the frame that began at `frame_start` (seconds on the events'
// clock); nothing without the setting.
void slow_frame_pause(double frame_start);

}  // namespace hv::ui
