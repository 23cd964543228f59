#pragma once
// The X server's errors. Xlib answers one by ending the program on the spot,
// from whichever call met it, while the game's thread still runs; a window
// that another program took away (destroyed rather than closed) makes the
// window layer's next requests fail that way. Watched here instead: the
// error is told once on standard error, and a window that is gone ends the
// run as a signal does, the editor keeping its autosave.

struct SDL_Window;

namespace hv::shell {

// Takes the X errors from now on; nothing without an X display.
void watch_x_errors();

// Whether an error named a window or a drawable that is no more.
bool x_window_gone();

// Whether the window is no more on the X server (asked of the server when
// no error said so yet): a frame that failed to show may have met that.
bool x_window_taken_away(SDL_Window* window);

}  // namespace hv::shell
