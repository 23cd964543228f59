#pragma once
// The account flow: every queued launcher action and every Google or email
// sign-in outcome applied to the launcher state, on the UI thread, and the
// tab switch that only a signed-in player may make. The requests to the
// platform wait on threads of their own, so the window keeps answering.

#include <string_view>

#include "player/app/launcher_state.h"

namespace hv::player {

void account_flow(LauncherApp& app, const LauncherAction& action);

// Once a frame while a Google thread runs: nothing yet asks for another
// frame in 250 ms; an outcome (or a thread that ended without one) is
// applied.
void poll_google_task(LauncherApp& app, const FrameClock& clock);

// True while a sign-in of any kind waits for its answer: the form shows
// "Signing in…" and takes no other request meanwhile.
bool signing_in(const AccountFlow& flow);

// Once a frame while an email sign-in or sign-up runs: nothing yet asks
// for another frame in 250 ms; the platform's answer (or a thread that
// ended without one) is applied.
void poll_email_task(LauncherApp& app, const FrameClock& clock);

// "Home", "Discover", "Store", "Friends", "Me", "Create" or "Engine",
// "Guilds", "Settings"; nothing changes while signed out or for any other
// label.
void select_tab_by_label(LauncherApp& app, std::string_view label);

}  // namespace hv::player
