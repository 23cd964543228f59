#pragma once
// Real input for the window tests: keys and clicks go through the X server
// (XTest) to the window of a child program, as a user's would. The X
// headers stay in x_input.cpp: their macros (Status, None, Bool) would
// clash with the project's names.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace hv::shell::testing {

// Opens $DISPLAY. An X server whose last client just left starts over for
// a moment and refuses connections meanwhile: this tries again for up to
// two seconds. Null when there is no display.
_XDisplay* open_x_display();
void close_x_display(_XDisplay* display);

class XInput {
 public:
  // Opens $DISPLAY; `error()` says why when that failed.
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool open() const;
  const std::string& error() const { return error_; }

  // Waits up to 60 s for a shown window of the process `pid`, raises it
  // above the others and gives it the keyboard focus; false (with
  // `error()`) when none showed.
  bool focus_window_of(pid_t pid);

  // Asks the window focus_window_of() found to close, as a window manager
  // does for its close button: WM_DELETE_WINDOW sent to it. False without one.
  bool request_close();
  // Destroys that window, as another program may (no close asked): the
  // program's next requests on it fail. False without one.
  bool destroy_window();

  // Whether the window focus_window_of() found still has the keyboard
  // focus: another program's window that shows later may take it.
  bool focused() const;
  // Takes the keyboard focus from that window, as a switch to another
  // program does (the keys typed meanwhile reach no window), and gives it
  // back to it.
  void take_focus_away();
  void give_focus_back();

  // The text on the clipboard (the CLIPBOARD selection as UTF-8), as
  // another program on the display would paste it; empty when nothing
  // holds it or its owner did not answer within `wait_ms`.
  std::string clipboard_text(int wait_ms = 2000);

  // Presses and releases a key, by its X key name ("Escape", "space", "a"),
  // as a quick tap: the release 6 ms after the press.
  bool tap(const std::string& key_name);
  // Keys pressed together and let go at once in the reverse order, as a
  // quick hand types a shortcut ("Control_L", "z").
  bool tap_chord(const std::vector<std::string>& key_names);
  // Presses and releases the left button at a point of the window, in
  // pixels, as a quick click.
  void click(int x, int y);

  // The pieces of a gesture, for tests that read the window between its
  // frames: a key pressed or let go and left so, the pointer moved to a
  // point of the window, a button (1 left, 2 middle, 3 right) pressed or
  // let go where it is.
  bool key(const std::string& key_name, bool down);
  void move(int x, int y);
  // The pointer moved by pixels, as a mouse moves it: what a window that
  // captured the pointer reads as the device's own motion.
  void move_by(int dx, int dy);
  // The pointer to the screen's bottom-right corner, off the windows tests
  // open at the origin: a picture taken next shows nothing hovered that an
  // earlier test left the pointer over.
  void park_pointer();
  void button(bool down, unsigned which = 1);
  // Takes the pointer for another program, as its open menu or a window
  // manager's move of a window does (the windows under it see it leave for
  // that grab and get none of its moves), and lets it go again.
  void take_pointer(bool taken);
  // Presses and releases another pointer button where the pointer is: X's
  // numbers, 8 the back button and 9 the forward button.
  void tap_button(unsigned number);
  // A quick double click of a button where the pointer is.
  void double_tap_button(unsigned number = 1);
  // Clicks of a button where the pointer is, as a hand makes them: each
  // held `hold_ms`, each pressed `apart_ms` after the one before. Returns
  // once the server has made the last.
  void clicks(int count, unsigned hold_ms, unsigned apart_ms, unsigned number = 1);
  // Lets go of every key and the button that key() and button() left
  // pressed; a run that ended on a key's press leaves it so.
  void release_held();

  // The window focus_window_of() found as the server shows it, RGBA rows
  // from the top (opaque); empty when there is none. For pictures taken
  // while the program's own screenshots cannot be (its game stopped).
  struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
  };
  Pixels window_pixels();

 private:
  struct Display;
  std::unique_ptr<Display> x_;
  std::string error_;
};

}  // namespace hv::shell::testing
