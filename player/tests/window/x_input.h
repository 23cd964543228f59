#pragma once
// Input as a person's arrives: the pointer and the keys driven through the
// X server with XTest, so that the window gets them through its own event
// queue. And the screen read back from the server, as a user sees it.
// Xlib's own header stays in x_input.cpp: its macros clash with ours.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hv::player::testing {

class XInput {
 public:
  // The display of DISPLAY, or the one named.
  explicit XInput(const char* display = nullptr);
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Screen coordinates.
  void move(int x, int y);
  void button(bool down, unsigned int which = 1);
  // X key symbols (XK_Return is 0xff0d); letters and digits are their ASCII.
  void key(unsigned long symbol, bool down);
  // Quick taps, as a person's: let go 6 ms after the press.
  void tap(unsigned long symbol);
  void tap_chord(unsigned long modifier, unsigned long symbol);
  void tap_button(unsigned int which = 1);
  void double_tap_button(unsigned int which = 1);
  // Printable ASCII, capitals and shifted signs with the shift key held.
  void type(const std::string& text);
  void sync();

  // The root window's pixels as RGBA rows (what the screen shows).
  struct Screen {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    std::array<std::uint8_t, 4> at(int x, int y) const {
      const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
      return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
  };
  Screen capture(int x, int y, int width, int height);

  // The first top-level window the server shows, and moving or resizing it
  // as a window manager would.
  unsigned long top_window();
  void move_resize(unsigned long window, int x, int y, int width, int height);
  // The size of the first image of the window's _NET_WM_ICON; (0, 0)
  // without one.
  std::pair<int, int> icon_size(unsigned long window);

 private:
  void* display_;
};

inline constexpr unsigned long kReturnKey = 0xff0d;
inline constexpr unsigned long kBackSpaceKey = 0xff08;
inline constexpr unsigned long kControlKey = 0xffe3;

}  // namespace hv::player::testing
