#pragma once
// One of the launcher's windows: an SDL window with an OpenGL 3.3 core
// context, its own UI context with the kit's fonts and style, the
// toolkit's SDL and OpenGL backends, and the registry that turns images
// into textures. A frame is begun and ended around the UI's drawing; the
// shown picture can be read back.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "player/hearth/launcher_images.h"
#include "player/hearth/window_chrome.h"
#include "player/window/still_lists.h"
#include "ui/theme/theme.h"

struct SDL_Window;
union SDL_Event;
struct ImGuiContext;

namespace hv::ui {
class SdlUiPlatform;
}

namespace hv::player {

struct WindowSpec {
  std::string title = "Halvern Rire";
  int width = 1920, height = 1080;
  int min_width = 0, min_height = 0;
  bool resizable = true;
  // The whole window moves the window when dragged (the update window).
  bool drag_anywhere = false;
  // None: centred on the screen.
  std::optional<int> x, y;
  ui::Theme theme = ui::dark_theme();
  // Draw lists that stay the same from frame to frame are shown from
  // pictures painted from them (StillLists); false: every list is drawn as
  // it is, every frame.
  bool still_pictures = true;
};

// RGBA rows from the top.
struct FramePixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 4> at(int x, int y) const;
};

// Starts SDL's video for the launcher's windows, once per process. Fails
// without a display: none named, SDL's own failure, or only a driver that
// shows nothing.
Status open_display();

class GlWindow {
 public:
  // Starts the video (open_display); fails with its text or SDL's own.
  static Result<std::unique_ptr<GlWindow>> open(const WindowSpec& spec);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  SDL_Window* sdl_window() const { return window_; }
  ImGuiContext* ui_context() const { return context_; }
  std::uint32_t window_id() const;

  // Hands an event to the UI; false for one that ends the window's run
  // (the window closed or the program asked to quit).
  bool feed(const SDL_Event& event);

  // The UI's frame: the toolkit's new frame with its share of the queued
  // input and this window's registry and control lent to it.
  void begin_frame();
  // Input is queued for the frames to come (a frame takes one press or
  // release of each key and button).
  bool input_waiting() const;
  // The frame begun last took input: what it changed shows in the next.
  bool took_input() const { return took_input_; }
  // Renders and shows it, reading the picture back first when asked;
  // carries out what the widgets asked of the window. False when they
  // asked it to close.
  bool end_frame(FramePixels* capture = nullptr);

  WindowControl& control() { return control_; }
  ImageRegistry& images() { return *images_; }
  // What the last frame sent to the renderer.
  const StillCounts& rendered() const { return stills_->counts(); }
  const StillLists& stills() const { return *stills_; }

 private:
  GlWindow() = default;
  class Textures;
  void forget_second_press_on_closed_window();

  SDL_Window* window_ = nullptr;
  void* gl_ = nullptr;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<ui::SdlUiPlatform> platform_;
  double frame_start_ = 0;
  bool took_input_ = false;
  // The window the last press of the primary button landed in.
  ImGuiID pressed_window_ = 0;
  std::unique_ptr<Textures> textures_;
  std::unique_ptr<ImageRegistry> images_;
  std::unique_ptr<StillLists> stills_;
  WindowControl control_;
  int shown_cursor_ = -1;
  // A move or resize by the pointer's travel, from where it began.
  std::optional<ui::WindowDrag> drag_;
  void follow_drag();
};

// Wakes a window's loop from any thread: an SDL event of the launcher's
// own type, which starts a frame.
void wake_launcher_window();
bool is_wake_event(const SDL_Event& event);

}  // namespace hv::player
