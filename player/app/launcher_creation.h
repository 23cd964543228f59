#pragma once
// The launcher's state as the window is made, before its first frame: the
// preferences, the theme, a renewed stored session, the start state.

#include <optional>

#include "player/app/launcher_state.h"

namespace hv::player {

// `dark_override` is the command line's theme when it named one; it wins
// over the preferences and is never saved. Blocks while the stored pair is
// renewed; never fails.
LauncherApp create_launcher_state(std::optional<bool> dark_override, StartState start_state, LauncherServices services);

}  // namespace hv::player
