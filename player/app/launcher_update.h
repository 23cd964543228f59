#pragma once
// The launcher's frame step for its account and social share, run on the
// UI thread after the pages have drawn: the Google poll, the queued
// actions, the social layer (start, drain, drop), then the notices.

#include "player/app/launcher_state.h"

namespace hv::player {

void update_launcher(LauncherApp& app, const FrameClock& clock);

// Sends the social commands the pages queued this frame, in order; with
// the worker gone they are dropped.
void send_social_commands(LauncherApp& app);

}  // namespace hv::player
