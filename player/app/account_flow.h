#pragma once
// The account flow: every queued launcher action and every Google outcome
// applied to the launcher state, on the UI thread, and the tab switch that
// only a signed-in player may make.

#include <string_view>

#include "player/app/launcher_state.h"

namespace hv::player {

void account_flow(LauncherApp& app, const LauncherAction& action);

// Once a frame while a Google thread runs: nothing yet asks for another
// frame in 250 ms; an outcome (or a thread that ended without one) is
// applied.
void poll_google_task(LauncherApp& app, const FrameClock& clock);

// "Home", "Discover", "Store", "Friends", "Me", "Create" or "Engine",
// "Guilds", "Settings"; nothing changes while signed out or for any other
// label.
void select_tab_by_label(LauncherApp& app, std::string_view label);

}  // namespace hv::player
