#pragma once
// The times of the window's key and pointer events as the window system
// made them. The window layer stamps each event with the time it read it,
// once a frame, so a key pressed and let go within one slow frame would come
// with no time between them. The X server stamps its events as they happen;
// its times, on the window layer's clock, go with the key events too, and
// become the button, motion and wheel events' own times.
// A button's press or release also goes where the server last said the
// pointer was, on the window the server gave it to: the window layer places
// it where it last saw the pointer itself, which can be out of date (the
// move that brought the pointer back into a window it thinks the pointer
// never left is dropped), and then may name no window at all.

#include <SDL2/SDL_events.h>

struct SDL_Window;

namespace hv::ui {

// Starts stamping, once a process; outside X11 nothing is stamped.
void stamp_key_events_with_their_times();
// When the key event was made, in seconds on the window layer's clock; 0
// when not known.
double key_event_made(const SDL_KeyboardEvent& key);
// The same for a button's press or release, the pointer's motion and a
// step of the wheel (whose own time is that, when it is known).
double button_event_made(const SDL_MouseButtonEvent& button);
double motion_event_made(const SDL_MouseMotionEvent& motion);
double wheel_event_made(const SDL_MouseWheelEvent& wheel);

// The windows whose buttons take the server's place and window (once
// stamping began); forgotten before the window is destroyed.
void place_buttons_by_the_server(SDL_Window* window);
void forget_window_buttons(SDL_Window* window);

}  // namespace hv::ui
