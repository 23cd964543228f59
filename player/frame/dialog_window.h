#pragma once
// The launcher's dialog windows over its pages: centred on the launcher
// window, neither movable, resizable nor collapsible; only a dialog given
// an open flag has a close button.

#include <functional>
#include <string_view>

namespace hv::player {

struct DialogWindow {
  std::string_view title;
  // "fira-semibold" 18 in the main colour, as the New project window's.
  bool large_title = false;
  float width = 0;  // 0: as wide as its content
};

// Shows the window for this frame and runs `body` inside it.
void show_dialog_window(const DialogWindow& dialog, bool* open, const std::function<void()>& body);

}  // namespace hv::player
