#pragma once
// Layer 4 of the engine: commands on models and materials. animate plays or
// stops an animation of an entity's glTF model; rig describes a model's
// clips and joints; material makes or changes a named material and texture
// draws a named tiling texture.

#include <string_view>

#include "engine/terrain/texture_gen.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

Result<json::Value> run_animate_command(Engine& engine, const json::Value& args);
// The `mesh` member must be a text: "mesh must be a glTF model name".
Result<json::Value> run_rig_command(const Engine& engine, const json::Value& args);
// {"material": name}; `save` is the game's to read (it writes the file).
Result<json::Value> run_material_command(Engine& engine, const json::Value& args);
// {"normal": "<name>_normal" or null, "size": pixels, "texture": name}.
Result<json::Value> run_texture_command(Engine& engine, const json::Value& args);

// What texture made and registered: the images, for a caller that saves
// them, and the command's answer.
struct MadeTexture {
  GeneratedTexture images;
  json::Value reply;
};
Result<MadeTexture> make_texture(Engine& engine, const json::Value& args);

}  // namespace hv::engine
