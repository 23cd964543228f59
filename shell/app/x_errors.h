#pragma once
// The X server's errors. Xlib answers one by ending the program on the spot,
// from whichever call met it, while the game's thread still runs; a window
// that another program took away (destroyed rather than closed) makes the
// window layer's next requests fail that way. Watched here instead: the
// first error is told on standard error, and the program's window being no
// more ends the run as a signal does, the editor keeping its autosave.

struct SDL_Window;

namespace hv::shell {

// Takes the X errors from now on, with none seen yet; nothing without an
// X display.
void watch_x_errors();

// Whether an error said that the window is no more.
bool x_window_gone(SDL_Window* window);

// The same, asked of the server when no error said so yet: a frame that
// failed to show may have met that.
bool x_window_taken_away(SDL_Window* window);

}  // namespace hv::shell
