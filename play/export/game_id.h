#pragma once

#include <string_view>

namespace hv::play {

// A game id for --game-id: 1 to 64 bytes of lower-case ASCII letters,
// digits, "-" and "_", starting with a letter or digit.
bool is_game_id(std::string_view text);

}  // namespace hv::play
