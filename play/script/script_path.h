#pragma once
// The normal form of a script path as game.json, scenes and scripts name one.

#include <string>
#include <string_view>

namespace hv::play {

// Trimmed, backslashes turned into "/", leading "./" steps removed, and
// "scripts/" put in front of a bare file name: " .\\game.luau " and
// "scripts\\game.luau" are both "scripts/game.luau"; "lib/util.luau" stays.
std::string slash_path(std::string_view text);

}  // namespace hv::play
