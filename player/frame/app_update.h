#pragma once
// The launcher's frame, called once a frame by the window on the UI thread
// inside the toolkit's frame: the look, the background tasks, the panels
// (top bar, navigation, central area), the queued actions, the toasts.

#include "player/app/launcher_state.h"

namespace hv::player {

// The panels' sizes: the top bar's height, the side bar's and the rail's
// width, the bottom bar's height.
inline constexpr float kTopBarHeight = 56;
inline constexpr float kSideBarWidth = 216;
inline constexpr float kRailWidth = 64;
inline constexpr float kBottomBarHeight = 64;

// The background under everything: #091019 dark; light #FFFFFF signed in,
// #F4F7FA signed out.
Rgba launcher_background(bool dark, bool signed_in);

void update_launcher(LauncherApp& app, const FrameClock& clock);

}  // namespace hv::player
