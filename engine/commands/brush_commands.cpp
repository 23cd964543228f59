/*
 * Runs the terrain commands that sculpt heights, paint layers, and undo or redo those strokes.
 * Both brushes follow one path: read the arguments, find the point on the ground, answer at once
 * if there is no point or only a preview is wanted, then check the limits and change the terrain.
 * Each change is recorded in the terrain's undo store before the data is overwritten, and
 * committed only if the brush altered something. The history command works on that same store.
 */
#include "engine/commands/brush_commands.h"

#include <cmath>
#include <optional>
#include <string>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/sculpt.h"
#include "engine/terrain/splat_paint.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_edit.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// A whole number from 0 written without fraction or exponent; none when
// the key is absent, `message` for any other value (null too).
Result<std::optional<uint64_t>> whole_arg(const json::Value& args, std::string_view key, const char* message) {
  const json::Value* v = member(args, key);
  if (!v) return std::optional<uint64_t>{};
  if (v->kind() != json::Kind::PosInt) return fail(message);
  return std::optional<uint64_t>{v->number().u};
}

// The number is optional and is handed to the undo store as it is, so both brushes and the history
// command read it alike.
Result<std::optional<uint64_t>> stroke_arg(const json::Value& args) {
  return whole_arg(args, "stroke", "stroke is a whole number from 0");
}

// Any JSON number as a 32-bit float; anything else leaves the default.
float number_or(const json::Value& args, std::string_view key, float fallback) {
  // A wrong type, such as the string "8", gives the default without an error. The range is not
  // checked here; the commands do that before they change anything.
  const json::Value* v = member(args, key);
  return v && v->is_number() ? static_cast<float>(v->as_double()) : fallback;
}

// Only a literal false asks for a preview. An absent key, null, 0 or the string "false" all mean
// apply.
bool apply_arg(const json::Value& args) {
  const json::Value* v = member(args, "apply");
  return !(v && v->is_bool() && !v->as_bool());
}

Result<SculptMode> mode_arg(const json::Value& args) {
  const json::Value* v = member(args, "mode");
  // Only an absent mode means raise; null or an unknown word is refused below.
  if (!v) return SculptMode::Raise;
  if (v->is_string()) {
    const std::string_view m = v->as_string();
    if (m == "raise") return SculptMode::Raise;
    if (m == "lower") return SculptMode::Lower;
    if (m == "smooth") return SculptMode::Smooth;
    if (m == "flatten") return SculptMode::Flatten;
  }
  return fail("mode is raise, lower, smooth or flatten");
}

// point, ring and applied, with the flag the brush reports.
json::Value brush_reply(const Terrain& t, const std::optional<Vec3>& point, float radius, bool applied,
                        std::string_view flag, bool flag_value) {
  json::Value out = json::Value::object();
  out.set("applied", applied);
  out.set(flag, flag_value);
  // Stays an empty list when there is no point or brush_ring gives no points, so the reply has the
  // same keys in every case.
  json::Value ring = json::Value::array();
  if (point) {
    if (std::optional<std::vector<Vec3>> points = brush_ring(t, point->x, point->z, radius))
      ring = points_to_json(*points);
  }
  out.set("point", point ? vec3_to_json(*point) : json::Value());
  out.set("ring", std::move(ring));
  return out;
}

// The undo store's bytes in MiB to two decimals; null when not finite.
json::Value mib(uint64_t bytes) {
  // Scaling by 100 around the rounding keeps two decimals: 1572864 bytes give 1.5 and 10000 bytes
  // give 0.01, while 5000 bytes already round to 0.
  const double v = std::round(static_cast<double>(bytes) / 1048576.0 * 100.0) / 100.0;
  return std::isfinite(v) ? json::Value(v) : json::Value();
}

}  // namespace

Result<json::Value> run_sculpt_command(Engine& engine, const json::Value& args) {
  Terrain& t = engine.terrain;
  Result<SculptMode> mode = mode_arg(args);
  if (!mode) return std::unexpected(mode.error());
  Result<std::optional<uint64_t>> stroke = stroke_arg(args);
  if (!stroke) return std::unexpected(stroke.error());
  Result<std::optional<Vec3>> point = terrain_point_arg(engine, args);
  if (!point) return std::unexpected(point.error());
  // Smoothing and flattening start from a strength of 0.5, raising and lowering from 1, unless the
  // caller gives one.
  const bool gentle = *mode == SculptMode::Smooth || *mode == SculptMode::Flatten;
  SculptBrush brush;
  brush.mode = *mode;
  brush.radius = number_or(args, "radius", 8);
  brush.strength = number_or(args, "strength", gentle ? 0.5f : 1.0f);
  const HeightGrid* grid = built_heights(t);
  // Missing the land, or land that is not built yet, is a normal reply with a null point, not a
  // failure. Past this line both the point and the grid can be read.
  if (!*point || !grid) return brush_reply(t, std::nullopt, brush.radius, false, "edited", t.edited);
  brush.x = (*point)->x;
  brush.z = (*point)->z;
  if (const json::Value* h = member(args, "height"); h && h->is_number()) {
    // The caller's height is absolute and the brush's is relative to the terrain's base: with a
    // base of 10, a height of 25 becomes 15.
    brush.height = static_cast<float>(h->as_double()) - t.desc->base;
  } else {
    const float half = half_extent(*grid);
    // The grid is centred on the origin, so one half extent bounds both axes, edges included.
    // Outside it the ground is not sampled and the height is 0.
    const bool on_land = std::abs(brush.x) <= half && std::abs(brush.z) <= half;
    brush.height = on_land ? local_ground(t, *grid, brush.x, brush.z) : 0.0f;
  }
  // A preview ends before the limits are checked and before anything is changed, so it still gets
  // a reply for a radius that applying would refuse.
  if (!apply_arg(args)) return brush_reply(t, *point, brush.radius, false, "edited", t.edited);

  if (t.streams_tiles)
    return fail("this terrain streams its heightmap tiles, which cannot be sculpted yet; edit the tile files");
  // The negated comparison refuses a NaN radius as well. Strength only has to be finite here;
  // unlike in painting, it may be negative or above 1.
  if (!(brush.radius > 0) || !std::isfinite(brush.radius) || !std::isfinite(brush.strength))
    return fail("radius must be above 0 and strength a number");

  bool applied = false;
  // When the brush reaches no cells, no undo step is opened and the reply says applied is false.
  if (const std::optional<CellRect> reach = sculpt_reach(*grid, brush.x, brush.z, brush.radius)) {
    UndoStroke& step = t.undo.record(*stroke, BrushKind::Sculpt);
    HeightGrid& heights = heights_mut(t);
    // Must come before sculpt_heights, which overwrites these values; the saved blocks are what
    // undo needs. The step is not used again after the trim that follows.
    step.save_blocks(height_floats(heights), *reach);
    t.undo.trim_to_budget();
    if (const std::optional<CellRect> cells = sculpt_heights(heights, brush)) {
      t.undo.commit();
      mark_heights_changed(t, *cells);
      applied = true;
    } else {
      // The brush changed no cells, so the step just recorded is dropped rather than left as an
      // undo that does nothing.
      t.undo.discard_new();
    }
  }
  return brush_reply(t, *point, brush.radius, applied, "edited", t.edited);
}

Result<json::Value> run_paint_command(Engine& engine, const json::Value& args) {
  Terrain& t = engine.terrain;
  Result<std::optional<uint64_t>> layer = whole_arg(args, "layer", "layer must be a whole number from 0");
  if (!layer) return std::unexpected(layer.error());
  Result<std::optional<uint64_t>> stroke = stroke_arg(args);
  if (!stroke) return std::unexpected(stroke.error());
  Result<std::optional<Vec3>> point = terrain_point_arg(engine, args);
  if (!point) return std::unexpected(point.error());
  PaintBrush brush;
  // Without a layer argument the first layer is painted. Whether the layer exists is checked only
  // when the paint is applied, so a preview accepts any whole number.
  brush.layer = layer->value_or(0);
  brush.radius = number_or(args, "radius", 8);
  brush.strength = number_or(args, "strength", 0.5f);
  const HeightGrid* grid = built_heights(t);
  if (!*point || !grid) return brush_reply(t, std::nullopt, brush.radius, false, "painted", t.painted);
  brush.x = (*point)->x;
  brush.z = (*point)->z;
  if (!apply_arg(args)) return brush_reply(t, *point, brush.radius, false, "painted", t.painted);

  if (!(brush.radius > 0) || !std::isfinite(brush.radius)) return fail("radius must be above 0");
  // Phrased so that NaN fails too; both ends of the range are allowed.
  if (!(brush.strength >= 0 && brush.strength <= 1)) return fail("strength must be 0 to 1");
  Result<std::vector<TerrainLayer>> layers = resolve_terrain_layers(*t.desc);
  if (!layers) return std::unexpected(layers.error());
  if (layers->size() > kSplatLayers)
    return fail("a painted terrain holds at most " + std::to_string(kSplatLayers) + " layers, this one has " +
                std::to_string(layers->size()));
  if (brush.layer >= layers->size())
    return fail("layer must be 0 to " + std::to_string(layers->size() - 1) + ", not " + std::to_string(brush.layer));

  // Comes after all the refusals, so a refused paint does not get this far, and before the texel
  // rectangle, which reads *t.splat.
  ensure_splat(t, *layers);
  // A row of samples has one gap fewer than it has samples: 257 samples at a spacing of 2 span
  // 512.
  const float extent = static_cast<float>(grid->samples - 1) * grid->spacing;
  bool applied = false;
  if (const std::optional<CellRect> reach = paint_texel_rect(*t.splat, extent, brush.x, brush.z, brush.radius)) {
    UndoStroke& step = t.undo.record(*stroke, BrushKind::Paint);
    SplatWeights& splat = splat_mut(t);
    // As in sculpting, the old weights are saved before paint_splat writes over them, and the step
    // is then committed or discarded by its result.
    step.save_blocks(splat_floats(splat), *reach);
    t.undo.trim_to_budget();
    if (const std::optional<WorldRect> area = paint_splat(splat, extent, brush)) {
      t.undo.commit();
      // Adds the painted area to what is already waiting for a rebuild, so earlier strokes are not
      // lost.
      merge_rect(t.pending_rebuild, *area);
      t.painted = true;
      applied = true;
    } else {
      t.undo.discard_new();
    }
  }
  return brush_reply(t, *point, brush.radius, applied, "painted", t.painted);
}

Result<json::Value> run_terrain_history_command(Engine& engine, const json::Value& args) {
  Terrain& t = engine.terrain;
  std::string action = "status";
  if (const json::Value* a = member(args, "action")) {
    if (!a->is_string()) return fail("action is undo, redo, status or clear");
    action = a->as_string();
  }
  // Checked for every action, though only undo and redo use it: a clear with a malformed stroke
  // fails before anything is cleared.
  Result<std::optional<uint64_t>> stroke = stroke_arg(args);
  if (!stroke) return std::unexpected(stroke.error());
  // Stays null for status; the other actions replace it with an object saying what was done.
  json::Value done;
  if (action == "undo" || action == "redo") {
    Result<BrushKind> kind = undo_terrain_stroke(t, action == "redo", *stroke);
    if (!kind) return std::unexpected(kind.error());
    done = json::Value::object();
    done.set("action", action);
    done.set("kind", *kind == BrushKind::Sculpt ? "sculpt" : "paint");
  } else if (action == "clear") {
    t.undo.clear();
    done = json::Value::object();
    done.set("action", action);
  } else if (action != "status") {
    return fail("action is undo, redo, status or clear, not " + quote(action));
  }
  // Built after the action, so the counts and sizes show the store as the action left it.
  json::Value out = json::Value::object();
  out.set("budget_mb", mib(t.undo.budget));
  out.set("done", std::move(done));
  out.set("edited", t.edited);
  out.set("mb", mib(t.undo.bytes()));
  out.set("painted", t.painted);
  out.set("redo", t.undo.redo.size());
  out.set("undo", t.undo.undo.size());
  return out;
}

}  // namespace hv::engine
