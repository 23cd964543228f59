/*
 * Turns calls into pointer and key events through the XTest extension, and reads windows and
 * pixels back over the same connection. The input methods end in sync(), so the server has handled
 * their events on return, though the window under test may not have read them yet. Check ok()
 * before calling the others: they hand the display to Xlib without testing it for null.
 */
#include "player/tests/window/x_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace hv::player::testing {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Windows come and go while a test walks them: one that closed between the
// tree's listing and the question about it answers BadWindow, which Xlib's
// own handler would turn into the test process's exit. Such a window is
// skipped instead (its question reports failure).
int skip_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// A null name makes Xlib read DISPLAY. The error handler belongs to the whole process, not to this
// connection, and stays installed after this object is gone.
XInput::XInput(const char* display) : display_(XOpenDisplay(display)) { XSetErrorHandler(skip_x_error); }

XInput::~XInput() {
  if (display_) XCloseDisplay(dpy(display_));
}

void XInput::move(int x, int y) {
  // Screen -1 stands for the screen the pointer is already on.
  XTestFakeMotionEvent(dpy(display_), -1, x, y, CurrentTime);
  sync();
}

void XInput::button(bool down, unsigned int which) {
  XTestFakeButtonEvent(dpy(display_), which, down ? True : False, CurrentTime);
  sync();
}

// The server takes key codes, so the symbol is looked up in the current keyboard mapping. A key
// pressed here stays held until a second call with `down` false.
void XInput::key(unsigned long symbol, bool down) {
  const KeyCode code = XKeysymToKeycode(dpy(display_), symbol);
  XTestFakeKeyEvent(dpy(display_), code, down ? True : False, CurrentTime);
  sync();
}

// A person's quick tap: a key or button let go 6 ms after its press.
constexpr unsigned long kTapMs = 6;

void XInput::tap(unsigned long symbol) {
  const KeyCode code = XKeysymToKeycode(dpy(display_), symbol);
  XTestFakeKeyEvent(dpy(display_), code, True, CurrentTime);
  // The last argument is a delay in milliseconds that the server itself waits before the event, so
  // the hold does not stretch when this process is scheduled late.
  XTestFakeKeyEvent(dpy(display_), code, False, kTapMs);
  sync();
}

void XInput::tap_chord(unsigned long modifier, unsigned long symbol) {
  const KeyCode held = XKeysymToKeycode(dpy(display_), modifier), code = XKeysymToKeycode(dpy(display_), symbol);
  XTestFakeKeyEvent(dpy(display_), held, True, CurrentTime);
  XTestFakeKeyEvent(dpy(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(dpy(display_), code, False, kTapMs);
  // Each delay counts from the event before it: the key goes up at 6 ms and the modifier at 7, so
  // the modifier covers the whole tap.
  XTestFakeKeyEvent(dpy(display_), held, False, 1);
  sync();
}

void XInput::tap_button(unsigned int which) {
  XTestFakeButtonEvent(dpy(display_), which, True, CurrentTime);
  XTestFakeButtonEvent(dpy(display_), which, False, kTapMs);
  sync();
}

void XInput::double_tap_button(unsigned int which) {
  // Two quick clicks 60 ms apart, well inside a double click's time.
  XTestFakeButtonEvent(dpy(display_), which, True, CurrentTime);
  XTestFakeButtonEvent(dpy(display_), which, False, kTapMs);
  XTestFakeButtonEvent(dpy(display_), which, True, 60);
  XTestFakeButtonEvent(dpy(display_), which, False, kTapMs);
  sync();
}

void XInput::type(const std::string& text) {
  for (char c : text) {
    // Printable ASCII codes are their own key symbols. Without the step through unsigned char, a
    // negative char would widen to a huge symbol.
    const KeySym symbol = c == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(c));
    const KeyCode code = XKeysymToKeycode(dpy(display_), symbol);
    // Capitals and signs such as "@" are the shifted symbol of their key.
    const bool shifted = XkbKeycodeToKeysym(dpy(display_), code, 0, 0) != symbol &&
                         XkbKeycodeToKeysym(dpy(display_), code, 0, 1) == symbol;
    // For "A" the key's plain symbol is "a" and its shifted one "A", so shift is held around the
    // tap; for "a" the plain symbol already matches.
    if (shifted) key(XK_Shift_L, true);
    tap(symbol);
    if (shifted) key(XK_Shift_L, false);
  }
}

void XInput::sync() { XSync(dpy(display_), False); }

XInput::Screen XInput::capture(int x, int y, int width, int height) {
  Screen out;
  XImage* image = XGetImage(dpy(display_), DefaultRootWindow(dpy(display_)), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  // A rectangle reaching off the screen is an X error, which the handler skips; the caller then
  // gets an empty Screen with width 0.
  if (!image) return out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const unsigned long p = XGetPixel(image, i, j);
      const std::size_t at = (static_cast<std::size_t>(j) * width + i) * 4;
      // The fixed shifts rely on red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7:
      // 0x102030 becomes 16, 32, 48.
      out.rgba[at] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
      out.rgba[at + 1] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
      out.rgba[at + 2] = static_cast<std::uint8_t>(p & image->blue_mask);
      out.rgba[at + 3] = 255;
    }
  XDestroyImage(image);
  return out;
}

// XQueryTree lists children from the bottom of the stack up, so the lowest viewable window wider
// than one pixel wins; 0 means none was found.
unsigned long XInput::top_window() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  unsigned long found = 0;
  if (XQueryTree(dpy(display_), DefaultRootWindow(dpy(display_)), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count && !found; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy(display_), children[i], &a) && a.map_state == IsViewable && a.width > 1)
        found = children[i];
    }
    if (children) XFree(children);
  }
  return found;
}

void XInput::move_resize(unsigned long window, int x, int y, int width, int height) {
  XMoveResizeWindow(dpy(display_), window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  sync();
}

std::pair<int, int> XInput::icon_size(unsigned long window) {
  // True looks the atom up without creating it; None means that no client has used the name yet.
  const Atom icon = XInternAtom(dpy(display_), "_NET_WM_ICON", True);
  if (icon == None) return {0, 0};
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  std::pair<int, int> size{0, 0};
  if (XGetWindowProperty(dpy(display_), window, icon, 0, 2, False, AnyPropertyType, &type, &format, &items, &left,
                         &data) == Success &&
      data && items == 2 && format == 32) {
    // Xlib returns format 32 items as an array of long, even where long has 64 bits, so they must
    // not be read as 32-bit integers.
    const long* values = reinterpret_cast<const long*>(data);
    size = {static_cast<int>(values[0]), static_cast<int>(values[1])};
  }
  if (data) XFree(data);
  return size;
}

}  // namespace hv::player::testing
