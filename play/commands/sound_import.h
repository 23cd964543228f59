#pragma once
// Layer 4 of play: recorded sound from outside the engine. import_sound
// copies a sound file already on the machine into sounds/ and loads it;
// sound_libraries answers where such files can be found. The engine never
// downloads.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

// {name, path, size, bus_hint?}; a file that does not decode is still
// copied, and its error is reported as the game's.
Result<json::Value> import_sound_command(Game& game, engine::Engine& engine, const json::Value& args);

// {prefer, libraries}: the eight catalogs, whatever the arguments.
json::Value sound_libraries();

}  // namespace hv::play
