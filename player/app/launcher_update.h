#pragma once
// The launcher's frame steps that draw nothing, run on the UI thread in
// the order the frame gives them: before the panels the background tasks
// are polled (the Google sign-in, the toolchain check, the social layer:
// started, drained or dropped); after them the queued actions run and the
// notices become toasts.

#include "player/app/launcher_state.h"

namespace hv::player {

// Starts the toolchain check unless one runs: "Checking Rust and Go for the
// Engine tab…", then the thread "play-toolchain".
void start_toolchain_check(LauncherApp& app);

// Takes every waiting toolchain message: each line a notice, then the
// run's end ("Rust and Go are ready for Engine projects." or "Engine tools:
// …"); while it runs, another frame in 500 ms.
void poll_toolchain(LauncherApp& app, const FrameClock& clock);

// The Google poll, the toolchain poll and the social step, in that order.
void poll_background_tasks(LauncherApp& app, const FrameClock& clock);

// Runs the actions queued so far, in order; those they queue wait for the
// next frame.
void run_queued_actions(LauncherApp& app);

// The frame's notices handed to the toasts.
void finish_notices(LauncherApp& app, const FrameClock& clock);

// Sends the social commands the pages queued this frame, in order; with
// the worker gone they are dropped.
void send_social_commands(LauncherApp& app);

}  // namespace hv::player
