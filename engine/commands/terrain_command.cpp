/*
 * Builds the terrain command's reply from the status that info also reports, then adds size,
 * streaming radius, layer colours, edit state and undo depth. It only reads the engine, and when x
 * and z are given it also looks up the ground height there.
 */
#include "engine/commands/terrain_command.h"

#include <cmath>

#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "engine/math/color.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/layers.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {
namespace {

// A colour as "#rrggbb"; one that does not resolve is shown as written.
std::string color_text(const Color& c) {
  if (Result<Vec3> linear = resolve_color(c)) return color_to_rgb8(*linear);
  if (const std::string* text = std::get_if<std::string>(&c)) return *text;
  // Reached when the colour neither resolves nor is held as text.
  return "";
}

}  // namespace

json::Value run_terrain_command(const Engine& engine, const json::Value& args) {
  const Terrain& t = engine.terrain;
  json::Value out = key_sorted(terrain_status_json(t));
  if (!out.is_object()) return out;
  // Size and streaming keep their keys without a value to show, so a reader can rely on finding
  // them. Layers is likewise an empty array when there is no description.
  out.set("size", t.desc ? f32_to_json(t.desc->size) : json::Value());
  out.set("streaming", t.streaming_radius ? f32_to_json(*t.streaming_radius) : json::Value());
  json::Value layers = json::Value::array();
  if (t.desc)
    for (const LayerDesc& layer : terrain_layers_or_default(*t.desc)) layers.push_back(color_text(layer.color));
  out.set("layers", std::move(layers));
  out.set("edited", t.edited);
  out.set("painted", t.painted);
  out.set("brush_undo", t.undo.undo.size());
  out.set("brush_redo", t.undo.redo.size());
  const json::Value* x = args.find("x");
  const json::Value* z = args.find("z");
  if (x && z && x->is_number() && z->is_number()) {
    const std::optional<float> h =
        terrain_height_at(t, static_cast<float>(x->as_double()), static_cast<float>(z->as_double()));
    // A point with no height, or one that is not finite, still gets the key with an empty value.
    // That differs from a request without coordinates, where the key is absent.
    out.set("height", h && std::isfinite(*h) ? f32_to_json(*h) : json::Value());
  }
  return out;
}

}  // namespace hv::engine
