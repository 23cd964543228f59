// Apart from the unity build: the window system's headers that SDL_syswm.h
// brings define macros (None, Bool, Status) that other files' names meet.

#include "ui/input/event_times.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <SDL2/SDL_syswm.h>
#include <X11/extensions/XInput2.h>

namespace hv::ui {
namespace {

// Read and written as the window's events are pumped (the other threads
// push neither the window system's events nor keys).
struct Stamps {
  // The server's time of the last event the window system sent when that
  // was a key's: the key event the window layer makes of it comes next.
  bool key_waiting = false;
  bool key_down = false;  // a KeyPress; else a KeyRelease
  std::uint32_t key_time = 0;
  // Likewise for a button or the pointer's motion: the button and motion
  // events the window layer makes of it come next.
  bool pointer_waiting = false;
  bool pointer_button = false;  // a ButtonPress or ButtonRelease; else a MotionNotify
  std::uint32_t pointer_time = 0;
  // The window layer's milliseconds less the server's, the least seen: what
  // an event read as soon as it came gives.
  std::int64_t offset = std::numeric_limits<std::int64_t>::max();
  // The motion the window layer makes of the server's input extension's
  // events comes before the extension's event, which tells its time, is
  // sent on: each such motion is numbered, and the time that comes right
  // after it kept by its number, for when the frame reads it.
  std::uint32_t motion_number = 0;  // the last one numbered
  bool motion_waiting = false;      // that one's time is yet to come
  std::array<std::pair<std::uint32_t, std::uint32_t>, 4096> motion_made{};  // number, when made
  int input_extension = -1;  // the extension's number; 0: none; -1: not asked yet
  // Where the server last said the pointer was, by its moves and its
  // crossings of a window's edge, and on which of its windows.
  bool seen = false;
  Window seen_window = 0;
  int seen_x = 0, seen_y = 0;
  // Where the server's last button event was made, on which of its
  // windows: the button event the window layer makes of it comes next.
  bool place_waiting = false;
  Window place_window = 0;
  int place_x = 0, place_y = 0;
  // The windows placed so (place_buttons_by_the_server): the server's
  // window and the window layer's number of it.
  std::vector<std::pair<Window, Uint32>> placed;
};
Stamps g_stamps;

// Farther from the least offset than this, the server's clock went round.
constexpr std::int64_t kClockTurned = 3'600'000;

// The motion and wheel events have no spare member to say what is known of
// when they were made, as a button's has: their device's number does. The
// window layer numbers the X server's pointer 0 (a touch its own number),
// and nothing else reads it. Either their own time is when they were made,
// or the time kept under the number in the low bits is.
constexpr Uint32 kMadeAtItsTime = 0x6d616465;
constexpr Uint32 kNumbered = 0x6e000000, kNumberBits = 0x00ffffff;

// The time of the input extension's motion event, raw or not.
std::optional<std::uint32_t> extension_motion_time(const XEvent& x) {
  if (x.type != GenericEvent) return std::nullopt;
  if (g_stamps.input_extension < 0) {
    int first_event = 0, first_error = 0;
    if (!XQueryExtension(x.xany.display, "XInputExtension", &g_stamps.input_extension, &first_event, &first_error))
      g_stamps.input_extension = 0;
  }
  const XGenericEventCookie& cookie = x.xcookie;
  if (g_stamps.input_extension <= 0 || cookie.extension != g_stamps.input_extension || !cookie.data)
    return std::nullopt;
  if (cookie.evtype == XI_Motion) return std::uint32_t(static_cast<const XIDeviceEvent*>(cookie.data)->time);
  if (cookie.evtype == XI_RawMotion) return std::uint32_t(static_cast<const XIRawEvent*>(cookie.data)->time);
  return std::nullopt;
}

std::optional<std::uint32_t> server_time(const XEvent& x) {
  switch (x.type) {
    case KeyPress:
    case KeyRelease: return std::uint32_t(x.xkey.time);
    case ButtonPress:
    case ButtonRelease: return std::uint32_t(x.xbutton.time);
    case MotionNotify: return std::uint32_t(x.xmotion.time);
    case EnterNotify:
    case LeaveNotify: return std::uint32_t(x.xcrossing.time);
    case PropertyNotify: return std::uint32_t(x.xproperty.time);
    default: return std::nullopt;
  }
}

void see_pointer(Window window, int x, int y) {
  g_stamps.seen = true;
  g_stamps.seen_window = window;
  g_stamps.seen_x = x;
  g_stamps.seen_y = y;
}

// Where the pointer is as the server said it, and where its buttons act.
// A button goes where the pointer's last move or crossing put it: the
// server gives a button event the pointer's place as it handles it, and of
// a press, a release and moves made at once the release can carry the
// place of the moves after it. With no move seen on that window, the
// button's own place.
void note_pointer_place(const XEvent& x) {
  switch (x.type) {
    case MotionNotify: see_pointer(x.xmotion.window, x.xmotion.x, x.xmotion.y); return;
    case EnterNotify:
    case LeaveNotify: see_pointer(x.xcrossing.window, x.xcrossing.x, x.xcrossing.y); return;
    case ButtonPress:
    case ButtonRelease: {
      const bool seen = g_stamps.seen && g_stamps.seen_window == x.xbutton.window;
      g_stamps.place_waiting = true;
      g_stamps.place_window = x.xbutton.window;
      g_stamps.place_x = seen ? g_stamps.seen_x : x.xbutton.x;
      g_stamps.place_y = seen ? g_stamps.seen_y : x.xbutton.y;
      return;
    }
    default: break;
  }
  // The input extension's moves, but those a touch makes for the pointer.
  if (x.type != GenericEvent || g_stamps.input_extension <= 0) return;
  const XGenericEventCookie& cookie = x.xcookie;
  if (cookie.extension != g_stamps.input_extension || !cookie.data || cookie.evtype != XI_Motion) return;
  const auto* e = static_cast<const XIDeviceEvent*>(cookie.data);
  if (!(e->flags & XIPointerEmulated)) see_pointer(e->event, int(e->event_x), int(e->event_y));
}

int stamp(void*, SDL_Event* event) {
  const bool motion_waited = std::exchange(g_stamps.motion_waiting, false);
  if (event->type == SDL_SYSWMEVENT) {
    g_stamps.key_waiting = g_stamps.pointer_waiting = g_stamps.place_waiting = false;
    const SDL_SysWMmsg* m = event->syswm.msg;
    if (m && m->subsystem == SDL_SYSWM_X11) {
      const XEvent& x = m->msg.x11.event;
      // What another client sent, or stamped with no time, says nothing of the clock.
      const std::optional<std::uint32_t> motion = x.xany.send_event ? std::nullopt : extension_motion_time(x);
      if (!x.xany.send_event) note_pointer_place(x);
      const std::optional<std::uint32_t> t = x.xany.send_event ? std::nullopt : motion ? motion : server_time(x);
      if (t && *t != 0) {
        const std::int64_t offset = std::int64_t(SDL_GetTicks()) - std::int64_t(*t);
        const bool turned = g_stamps.offset != std::numeric_limits<std::int64_t>::max() &&
                            std::abs(offset - g_stamps.offset) > kClockTurned;
        g_stamps.offset = turned ? offset : std::min(g_stamps.offset, offset);
        // The time of the motion event just made.
        if (motion && motion_waited) {
          const std::int64_t made = std::int64_t(*t) + g_stamps.offset;
          if (made > 0)
            g_stamps.motion_made[g_stamps.motion_number % g_stamps.motion_made.size()] = {g_stamps.motion_number,
                                                                                         std::uint32_t(made)};
        }
        if (x.type == KeyPress || x.type == KeyRelease) {
          g_stamps.key_waiting = true;
          g_stamps.key_down = x.type == KeyPress;
          g_stamps.key_time = *t;
        }
        if (x.type == ButtonPress || x.type == ButtonRelease || x.type == MotionNotify) {
          g_stamps.pointer_waiting = true;
          g_stamps.pointer_button = x.type != MotionNotify;
          g_stamps.pointer_time = *t;
        }
      }
    }
    return 0;  // read here, never queued
  }
  if (event->type == SDL_KEYDOWN || event->type == SDL_KEYUP) {
    // It rides in the key's unused member (the window layer leaves it as it
    // found it): the event's own time stays the time it was read, as the
    // toolkit's repeats and double presses count it. Never later than that.
    event->key.keysym.unused = 0;
    // Only the key event the window layer made of that very press or release.
    if (std::exchange(g_stamps.key_waiting, false) && g_stamps.key_down == (event->type == SDL_KEYDOWN)) {
      const std::int64_t made = std::int64_t(g_stamps.key_time) + g_stamps.offset;
      if (made > 0 && made <= std::int64_t(event->key.timestamp)) event->key.keysym.unused = std::uint32_t(made);
    }
  }
  if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) event->button.padding1 = 0;
  const bool button = event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP;
  if (button && event->button.which != SDL_TOUCH_MOUSEID && std::exchange(g_stamps.place_waiting, false)) {
    // Where the server made it, in the window's own pixels (the window
    // layer's points on X11), and on that window.
    for (const auto& [window, id] : g_stamps.placed)
      if (window == g_stamps.place_window) {
        event->button.windowID = id;
        event->button.x = g_stamps.place_x;
        event->button.y = g_stamps.place_y;
      }
  }
  const bool motion = event->type == SDL_MOUSEMOTION && event->motion.which == 0;
  const bool wheel = event->type == SDL_MOUSEWHEEL && event->wheel.which == 0;
  if (g_stamps.pointer_waiting && (button || motion || wheel)) {
    // A pointer event's own time becomes when it was made: nothing counts a
    // button's repeats, and a click's time, a stroke's length and a wheel
    // step's time are the hand's. Never later than it was read.
    const std::int64_t made = std::int64_t(g_stamps.pointer_time) + g_stamps.offset;
    const bool known = made > 0 && made <= std::int64_t(event->common.timestamp);
    if (known) event->common.timestamp = std::uint32_t(made);
    // A button's unused member says its time is the one it was made at, as
    // the device's number does for the others.
    if (button) event->button.padding1 = known ? 1 : 0;
    if (known && motion) event->motion.which = kMadeAtItsTime;
    if (known && wheel) event->wheel.which = kMadeAtItsTime;
    // A button's X event (a wheel's step is one) may make a motion first,
    // then the button's own.
    if (g_stamps.pointer_button == (event->type != SDL_MOUSEMOTION)) g_stamps.pointer_waiting = false;
  } else if (motion) {
    // Made of the input extension's event, whose time comes next.
    g_stamps.motion_number = (g_stamps.motion_number + 1) & kNumberBits;
    event->motion.which = kNumbered | g_stamps.motion_number;
    g_stamps.motion_waiting = true;
  }
  return 1;
}

}  // namespace

double key_event_made(const SDL_KeyboardEvent& key) { return double(key.keysym.unused) / 1000.0; }

double button_event_made(const SDL_MouseButtonEvent& button) {
  return button.padding1 ? double(button.timestamp) / 1000.0 : 0.0;
}

double motion_event_made(const SDL_MouseMotionEvent& motion) {
  if (motion.which == kMadeAtItsTime) return double(motion.timestamp) / 1000.0;
  if ((motion.which & ~kNumberBits) != kNumbered) return 0;
  const std::uint32_t number = motion.which & kNumberBits;
  const auto [kept, made] = g_stamps.motion_made[number % g_stamps.motion_made.size()];
  // Another motion's, once so many came after it that its place was taken.
  if (kept != number || made == 0) return 0;
  return double(std::min(made, motion.timestamp)) / 1000.0;
}

double wheel_event_made(const SDL_MouseWheelEvent& wheel) {
  return wheel.which == kMadeAtItsTime ? double(wheel.timestamp) / 1000.0 : 0.0;
}

void place_buttons_by_the_server(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  forget_window_buttons(window);
  g_stamps.placed.emplace_back(info.info.x11.window, SDL_GetWindowID(window));
}

void forget_window_buttons(SDL_Window* window) {
  const Uint32 id = SDL_GetWindowID(window);
  std::erase_if(g_stamps.placed, [id](const std::pair<Window, Uint32>& p) { return p.second == id; });
}

void stamp_key_events_with_their_times() {
  static const bool started = [] {
    // Setting a filter empties the queue: what waits there (the window's
    // first events) is taken out first and put back after.
    std::vector<SDL_Event> waiting(256);
    std::size_t count = 0;
    for (int got; (got = SDL_PeepEvents(waiting.data() + count, int(waiting.size() - count), SDL_GETEVENT,
                                         SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;) {
      count += std::size_t(got);
      if (count == waiting.size()) waiting.resize(waiting.size() * 2);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter(stamp, nullptr);
    // Put back past the filter: their keys were made before stamping began.
    for (std::size_t i = 0; i < count; ++i) {
      if (waiting[i].type == SDL_KEYDOWN || waiting[i].type == SDL_KEYUP) waiting[i].key.keysym.unused = 0;
      if (waiting[i].type == SDL_MOUSEBUTTONDOWN || waiting[i].type == SDL_MOUSEBUTTONUP)
        waiting[i].button.padding1 = 0;
    }
    if (count > 0) SDL_PeepEvents(waiting.data(), int(count), SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    return true;
  }();
  (void)started;
}

}  // namespace hv::ui
