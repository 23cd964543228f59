/*
 * Drives a program's window from outside, as a separate X client: XTest fakes keys, buttons and
 * pointer moves, and plain Xlib calls handle focus, closing, pixels and the clipboard. The
 * constructor opens the connection; if that fails or XTest is missing, later calls do nothing and
 * return false or an empty result. focus_window_of() must succeed before the calls that need a
 * window, since it stores the one they share. Presses from key() and button() are remembered until
 * released, at the latest by the destructor. Input calls end in XSync, so the server has handled
 * them on return, though the program may not have read them yet.
 */
#include "shell/tests/x_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace hv::shell::testing {

namespace {
// A person's quick tap: a key or button let go 6 ms after its press.
constexpr unsigned long kTapMs = 6;
}  // namespace

// Inside XInput the name Display means this struct, so Xlib's own type has to be written
// ::Display.
struct XInput::Display {
  ::Display* display = nullptr;
  // Zero means no window: before a successful focus_window_of(), after a search that found none,
  // and after destroy_window().
  Window window = 0;
  // What key() and button() left pressed; the server keeps a fake press
  // after its client goes, so the next window would find it held.
  std::vector<KeyCode> held_keys;
  unsigned buttons_held = 0;  // bit n: button n
};

namespace {

// Gives nothing when the property is absent or isn't exactly one 32-bit cardinal, so such a window
// never matches a pid.
std::optional<unsigned long> window_pid(::Display* d, Window w, Atom pid_atom) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success)
    return std::nullopt;
  std::optional<unsigned long> pid;
  // Xlib returns format 32 items as longs, even where a long has 64 bits, so the value is read as
  // unsigned long.
  if (data && type == XA_CARDINAL && format == 32 && count == 1) pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

// The first shown window below `w` (itself included) that belongs to `pid`.
Window find_shown(::Display* d, Window w, unsigned long pid, Atom pid_atom) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable && window_pid(d, w, pid_atom) == pid)
    return w;
  // A window that doesn't match is still searched below, since a program's window may sit inside
  // another client's frame. XQueryTree lists children from bottom to top, so of two matching
  // siblings the lower one is found.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = find_shown(d, children[i], pid, pid_atom);
  if (children) XFree(children);
  return found;
}

}  // namespace

::Display* open_x_display() {
  // Without a display name there is nothing to wait for, so this fails at once instead of retrying
  // for two seconds.
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (::Display* d = XOpenDisplay(nullptr)) return d;
    // The time is checked after an attempt, so at least one is made.
    if (std::chrono::steady_clock::now() >= until) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void close_x_display(::Display* display) {
  if (display) XCloseDisplay(display);
}

XInput::XInput() : x_(std::make_unique<Display>()) {
  x_->display = open_x_display();
  if (!x_->display) {
    error_ = "no X display";
    return;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  // Closing and clearing the display here makes open() false, so the later calls need only that
  // one test.
  if (!XTestQueryExtension(x_->display, &event, &error, &major, &minor)) {
    error_ = "the X server has no XTest";
    XCloseDisplay(x_->display);
    x_->display = nullptr;
  }
}

XInput::~XInput() {
  if (!x_->display) return;
  // The releases are requests on this connection and have to go out before it closes.
  release_held();
  XCloseDisplay(x_->display);
}

void XInput::release_held() {
  if (!open()) return;
  for (const KeyCode code : x_->held_keys) XTestFakeKeyEvent(x_->display, code, False, CurrentTime);
  x_->held_keys.clear();
  // Bit b stands for button b. With buttons 1 and 3 held the mask is binary 1010, so b = 1 and b =
  // 3 send a release and b = 2 does not.
  for (unsigned b = 1; b <= 3; ++b)
    if (x_->buttons_held >> b & 1) XTestFakeButtonEvent(x_->display, b, False, CurrentTime);
  x_->buttons_held = 0;
  XSync(x_->display, False);
}

bool XInput::open() const { return x_->display != nullptr; }

// Searches the whole window tree every 50 ms for up to 60 seconds, as the program may still be
// starting. On success the window is remembered, raised and focused, with the pointer at its (10,
// 10).
bool XInput::focus_window_of(pid_t pid) {
  if (!open()) return false;
  ::Display* d = x_->display;
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  // A window of an earlier run of the same process may be gone.
  x_->window = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!x_->window && std::chrono::steady_clock::now() < until) {
    x_->window = find_shown(d, DefaultRootWindow(d), static_cast<unsigned long>(pid), pid_atom);
    if (!x_->window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!x_->window) {
    error_ = "no shown window of process " + std::to_string(pid);
    return false;
  }
  // Without a window manager nothing gives the window the focus; the
  // pointer rests over it too, as a player's would.
  int x = 0, y = 0;
  Window child = 0;
  // XTest moves the pointer in screen coordinates, so the window's point is translated to the root
  // window first.
  XTranslateCoordinates(d, x_->window, DefaultRootWindow(d), 10, 10, &x, &y, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
  // With several windows on the display, the pointer's events go to the
  // one on top.
  XRaiseWindow(d, x_->window);
  XSetInputFocus(d, x_->window, RevertToParent, CurrentTime);
  XSync(d, False);
  return true;
}

// Asks the program to close its window, as a window manager's close button does. True means the
// request was sent, not that the window has closed.
bool XInput::request_close() {
  if (!open() || !x_->window) return false;
  ::Display* d = x_->display;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x_->window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, x_->window, False, NoEventMask, &event);
  XSync(d, False);
  return true;
}

// Removes the window without asking the program. The stored id is cleared because it no longer
// names a window, and later window calls then return early.
bool XInput::destroy_window() {
  if (!open() || !x_->window) return false;
  XDestroyWindow(x_->display, x_->window);
  XSync(x_->display, False);
  x_->window = 0;
  return true;
}

XInput::Pixels XInput::window_pixels() {
  Pixels out;
  if (!open() || !x_->window) return out;
  XWindowAttributes a;
  if (!XGetWindowAttributes(x_->display, x_->window, &a) || a.width <= 0 || a.height <= 0) return out;
  XImage* image = XGetImage(x_->display, x_->window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!image) return out;
  // Each channel by its mask, whatever the visual's layout.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    // A zero mask would make the loop below run forever and the division fail.
    if (!mask) return uint8_t(0);
    while (!(mask & 1)) {
      mask >>= 1;
      pixel >>= 1;
    }
    // Scales the channel to 0 to 255 whatever its width. A red mask of 0xF800 shifts down to 31,
    // so a red of 31 becomes 255 and 16 becomes 16 * 255 / 31 = 131.
    return uint8_t((pixel & mask) * 255 / mask);
  };
  out.width = uint32_t(a.width);
  out.height = uint32_t(a.height);
  out.rgba.resize(size_t(out.width) * out.height * 4);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      uint8_t* at = &out.rgba[(size_t(y) * out.width + size_t(x)) * 4];
      at[0] = channel(p, image->red_mask);
      at[1] = channel(p, image->green_mask);
      at[2] = channel(p, image->blue_mask);
      at[3] = 255;
    }
  XDestroyImage(image);
  return out;
}

void XInput::take_focus_away() {
  if (!open()) return;
  // With the focus set to None the server discards key events until a focus is set again, as
  // give_focus_back() does.
  XSetInputFocus(x_->display, None, RevertToNone, CurrentTime);
  XSync(x_->display, False);
}

void XInput::give_focus_back() {
  if (!open() || !x_->window) return;
  XSetInputFocus(x_->display, x_->window, RevertToParent, CurrentTime);
  XSync(x_->display, False);
}

bool XInput::focused() const {
  if (!open() || !x_->window) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(x_->display, &focus, &revert);
  // Only the remembered window itself counts; focus on a child of it gives false.
  return focus == x_->window;
}

// Asks the clipboard's owner to write its text into a property of a window made here, then polls
// for the answer. The result is empty when there is no owner, the owner refuses, the time runs out
// or the data isn't in bytes.
std::string XInput::clipboard_text(int wait_ms) {
  if (!open()) return {};
  ::Display* d = x_->display;
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), utf8 = XInternAtom(d, "UTF8_STRING", False),
             into = XInternAtom(d, "HV_CLIPBOARD_TEXT", False);
  if (XGetSelectionOwner(d, clipboard) == 0) return {};
  // The owner answers to a window: a small unshown one of this client's.
  const Window asker = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(d, clipboard, utf8, into, asker, CurrentTime);
  XFlush(d);
  std::string text;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < until) {
    XEvent event;
    // This check doesn't block, so an owner that never answers can't hold the call past wait_ms.
    if (!XCheckTypedWindowEvent(d, asker, SelectionNotify, &event)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    answered = true;
    // An answer without a property is the owner's refusal to convert.
    if (event.xselection.property == 0) break;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 4-byte units, so up to 4 MiB is read, and True deletes the property once
    // it is read in full. An owner that sends in pieces first answers with format 32 data, which
    // leaves the text empty.
    if (XGetWindowProperty(d, asker, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
      text.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
  }
  XDestroyWindow(d, asker);
  XSync(d, False);
  return text;
}

namespace {

// Zero stands for both an unknown name and a symbol on no key; real key codes start at 8. Only the
// key is looked up, not its modifiers, so a capital letter needs Shift pressed as well.
KeyCode key_code(::Display* d, const std::string& key_name) {
  const KeySym sym = XStringToKeysym(key_name.c_str());
  return sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
}

}  // namespace

bool XInput::key(const std::string& key_name, bool down) {
  if (!open()) return false;
  const KeyCode code = key_code(x_->display, key_name);
  if (code == 0) {
    error_ = "no key " + key_name;
    return false;
  }
  XTestFakeKeyEvent(x_->display, code, down ? True : False, CurrentTime);
  XSync(x_->display, False);
  // Erasing first keeps a key that is pressed twice in the list once, and a release simply leaves
  // it out.
  std::erase(x_->held_keys, code);
  if (down) x_->held_keys.push_back(code);
  return true;
}

void XInput::move(int x, int y) {
  if (!open() || !x_->window) return;
  ::Display* d = x_->display;
  int rx = 0, ry = 0;
  Window child = 0;
  XTranslateCoordinates(d, x_->window, DefaultRootWindow(d), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, CurrentTime);
  XSync(d, False);
}

void XInput::move_by(int dx, int dy) {
  if (!open()) return;
  XTestFakeRelativeMotionEvent(x_->display, dx, dy, CurrentTime);
  XSync(x_->display, False);
}

void XInput::park_pointer() {
  if (!open()) return;
  ::Display* d = x_->display;
  const int screen = DefaultScreen(d);
  // Pixels count from 0, so the last one is at width - 1 and height - 1.
  XTestFakeMotionEvent(d, screen, DisplayWidth(d, screen) - 1, DisplayHeight(d, screen) - 1, CurrentTime);
  XSync(d, False);
}

void XInput::take_pointer(bool taken) {
  if (!open()) return;
  ::Display* d = x_->display;
  // While the grab lasts, pointer events go to this client and not to the window under the
  // pointer.
  if (taken)
    XGrabPointer(d, DefaultRootWindow(d), False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
  else
    XUngrabPointer(d, CurrentTime);
  XSync(d, False);
}

void XInput::button(bool down, unsigned which) {
  if (!open()) return;
  XTestFakeButtonEvent(x_->display, which, down ? True : False, CurrentTime);
  XSync(x_->display, False);
  if (down) x_->buttons_held |= 1u << which;
  else x_->buttons_held &= ~(1u << which);
}

// Press and release go out together, so nothing is left held and the button isn't recorded.
void XInput::tap_button(unsigned number) {
  if (!open()) return;
  XTestFakeButtonEvent(x_->display, number, True, CurrentTime);
  XTestFakeButtonEvent(x_->display, number, False, kTapMs);
  XSync(x_->display, False);
}

void XInput::double_tap_button(unsigned number) {
  if (!open()) return;
  // Two quick clicks 60 ms apart, well inside a double click's time.
  XTestFakeButtonEvent(x_->display, number, True, CurrentTime);
  // A delay counts from the event before it: down at 0, up at 6, down at 66, up at 72 ms.
  XTestFakeButtonEvent(x_->display, number, False, kTapMs);
  XTestFakeButtonEvent(x_->display, number, True, 60);
  XTestFakeButtonEvent(x_->display, number, False, kTapMs);
  XSync(x_->display, False);
}

void XInput::clicks(int count, unsigned hold_ms, unsigned apart_ms, unsigned number) {
  if (!open()) return;
  // The server waits out each event's delay before it makes it.
  for (int i = 0; i < count; ++i) {
    // apart_ms runs from press to press, so the hold is taken off the wait. Holding 20 ms and 100
    // apart gives presses at 0, 100 and 200 and releases at 20, 120 and 220. If the hold is as
    // long or longer, the wait is 0, as the unsigned difference would wrap round.
    XTestFakeButtonEvent(x_->display, number, True, i == 0 ? CurrentTime : apart_ms > hold_ms ? apart_ms - hold_ms : 0);
    XTestFakeButtonEvent(x_->display, number, False, hold_ms);
  }
  XSync(x_->display, False);
}

bool XInput::tap(const std::string& key_name) {
  if (!open()) return false;
  ::Display* d = x_->display;
  const KeyCode code = key_code(d, key_name);
  if (code == 0) {
    error_ = "no key " + key_name;
    return false;
  }
  // A quick tap, as xdotool's: the release 6 ms after the press.
  XTestFakeKeyEvent(d, code, True, CurrentTime);
  XTestFakeKeyEvent(d, code, False, kTapMs);
  XSync(d, False);
  return true;
}

bool XInput::tap_chord(const std::vector<std::string>& key_names) {
  if (!open()) return false;
  ::Display* d = x_->display;
  // All names are looked up before the first press, so an unknown one returns false with no key
  // left down.
  std::vector<KeyCode> codes;
  for (const std::string& name : key_names) {
    const KeyCode code = key_code(d, name);
    if (code == 0) {
      error_ = "no key " + name;
      return false;
    }
    codes.push_back(code);
  }
  for (KeyCode code : codes) XTestFakeKeyEvent(d, code, True, CurrentTime);
  bool first = true;
  // Keys come up in reverse, so modifiers named first outlast the key they modify. For Control_L
  // and c, c goes up after 6 ms and Control_L 1 ms later.
  for (auto c = codes.rbegin(); c != codes.rend(); ++c, first = false)
    XTestFakeKeyEvent(d, *c, False, first ? kTapMs : 1);
  XSync(d, False);
  return true;
}

void XInput::click(int x, int y) {
  if (!open() || !x_->window) return;
  // The pointer has to be in place first, because a fake button press lands wherever the pointer
  // is.
  move(x, y);
  ::Display* d = x_->display;
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, kTapMs);
  XSync(d, False);
}

}  // namespace hv::shell::testing
