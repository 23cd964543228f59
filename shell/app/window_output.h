#pragma once
// What the UI pass asks of the window after it ran: the cursor to show and
// links to open. The cursor is the program's own picture for the kind at
// the window's scale, else the system's cursor for the kind; a cursor is
// sent to the window only when it changes. Only web links open.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/cursor_images.h"

struct SDL_Window;
struct SDL_Cursor;

namespace hv::shell {

// One pass's requests.
struct UiFrameOutput {
  ui::CursorKind cursor = ui::CursorKind::Default;
  std::vector<std::string> links;  // in the order asked
};

// The SDL system cursor (an SDL_SystemCursor value) shown for a kind that
// has no picture of its own, or whose picture the window refused.
int system_cursor_for(ui::CursorKind kind);

// Whether a link may be handed to the system: only an http or https URL
// with a host. Anything else (local paths, file:, other schemes) could start
// a program through a file association, so it is dropped.
bool link_may_open(std::string_view text);

// The window's cursor state between frames; belongs to the window's thread.
class WindowOutput {
 public:
  WindowOutput() = default;
  ~WindowOutput();
  WindowOutput(const WindowOutput&) = delete;
  WindowOutput& operator=(const WindowOutput&) = delete;

  // Carries out one pass's requests; every failure is dropped, the frame
  // goes on.
  void apply(SDL_Window* window, UiFrameOutput output);
  // The window changed size or display: its scale is read again before the
  // next cursor picture is chosen.
  void window_changed() { scale_.reset(); }

 private:
  void show_system_cursor(ui::CursorKind kind);
  void drop_custom_cursor();

  CursorImageCache images_;
  std::optional<float> scale_;  // pixels per point, read when first needed
  std::optional<ui::CursorKind> current_kind_;  // the system cursor last shown
  SDL_Cursor* custom_ = nullptr;                // made from the picture below
  std::shared_ptr<const std::string> custom_pixels_;
  SDL_Cursor* system_ = nullptr;
};

}  // namespace hv::shell
