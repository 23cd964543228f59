#pragma once
// Lines of game output: what scripts print and what the game itself tells
// the player, on standard output and in the event log.

#include <string_view>

#include "play/script/script_state.h"

namespace hv::play {

// Prints the line (cut to 4,096 bytes), queues a `print` event for the
// engine's log while fewer than 4,096 wait, and keeps it among the newest
// 200 printed lines.
void print_game_line(ScriptState& state, std::string_view text);

}  // namespace hv::play
