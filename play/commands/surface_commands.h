#pragma once
// Layer 4 of play: the game's side of texture and material, which save what
// the engine made into the project, and generate_material, which makes a
// texture named after a material and the material that uses it.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

// The engine's texture, then, unless `save` is false, textures/<name>.png
// and textures/<name>_normal.png: {texture, normal, size, saved}.
Result<json::Value> texture_command(Game& game, engine::Engine& engine, const json::Value& args);

// The engine's material, then, unless `save` is false, its entry in
// materials.json when that file has one, else materials/<name>.json:
// {material, saved}.
Result<json::Value> material_command(Game& game, engine::Engine& engine, const json::Value& args);

// {name, texture (with a pattern), material}.
Result<json::Value> run_generate_material(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
