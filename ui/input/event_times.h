#pragma once
// The times of the window's key events as the window system made them. The
// window layer stamps each event with the time it read it, once a frame, so
// a key pressed and let go within one slow frame would come with no time
// between them. The X server stamps its events as they happen; its times,
// on the window layer's clock, go on the key events instead.

namespace hv::ui {

// Starts stamping, once a process; outside X11 the events keep their times.
void stamp_key_events_with_their_times();

}  // namespace hv::ui
