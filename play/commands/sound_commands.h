#pragma once
// The game's synthesized-sound commands: `sound` from a description the
// caller writes, `generate_sound` and `generate_music` from the audio
// module's recipes. Each renders the sound into the running audio engine,
// adds it to the game's sound list, saves the description into the project
// unless `save` is false, and plays it once when `play` is true.

#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

// The reply {name, saved, voice, duration}; `args` gives save, play and bus.
Result<json::Value> make_game_sound(Game& game, engine::Engine& engine, std::string_view name,
                                    const json::Value& description, const json::Value& args);

Result<json::Value> run_sound_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_generate_sound_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_generate_music_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
