#pragma once
// The size a window opens at on this machine's display. The engine's and
// the launcher's windows draw their own title bars: one larger than the
// display would open with its title bar, and the way to move or close it,
// out of reach. Layer 0 of the ui module, beside input/: it asks SDL's
// video alone and includes nothing of the module.

namespace hv::ui {

struct WindowSize {
  int width = 0, height = 0;
  bool operator==(const WindowSize&) const = default;
};

// `wanted` made to fit `usable`, each side on its own, but never below
// `minimum` (a display smaller still gets the minimum); a `usable` with a
// side of 0 or less leaves that side as wanted.
WindowSize fit_window_size(WindowSize wanted, WindowSize minimum, WindowSize usable);

// The part of the first display that windows may take (without the
// desktop's panels), or zero sides when the window system cannot tell.
WindowSize usable_display_size();

}  // namespace hv::ui
