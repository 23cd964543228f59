/*
 * Changes the land's heights and paint weights through shared handles, and moves brush strokes
 * between the undo and redo lists. A writer asks heights_mut or splat_mut for data it may change,
 * views it as a grid of floats, and then records the touched area in the terrain's pending
 * rectangles. Sharing a view raises the holder count, which is what makes the next writer copy;
 * releasing the view lowers it again.
 */
#include "engine/terrain/terrain_edit.h"

#include <algorithm>

#include "engine/physics/heightfield.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/sculpt.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {
namespace {

// Writable data behind a shared handle: in place when this handle is the
// only holder (the data was made writable, so the cast is sound), else a
// fresh copy that only this handle holds from then on.
template <class T>
T& make_mut(std::shared_ptr<const T>& handle) {
  // The handle must hold data: an empty one has a count of 0 and would be copied from null. After
  // a copy, references taken earlier still point at the old data.
  if (handle.use_count() != 1) handle = std::make_shared<T>(*handle);
  return const_cast<T&>(*handle);
}

// Samples sit at both edges, so 2049 samples at 1 m span 2048 m.
float land_extent(const HeightGrid& grid) { return static_cast<float>(grid.samples - 1) * grid.spacing; }

}  // namespace

HeightGrid& heights_mut(Terrain& t) { return make_mut(t.heights); }
SplatWeights& splat_mut(Terrain& t) { return make_mut(t.splat); }

// The view borrows the vector's storage, so take it after heights_mut and drop it before the grid
// is replaced or resized.
GridFloats height_floats(HeightGrid& g) { return {g.heights.data(), g.samples, g.samples, 1}; }
GridFloats splat_floats(SplatWeights& s) {
  return {s.weights.data(), s.width, s.height, static_cast<uint32_t>(kSplatLayers)};
}

void ensure_splat(Terrain& t, const std::vector<TerrainLayer>& layers) {
  const HeightGrid* grid = built_heights(t);
  // Existing weights are kept, so painted work is not overwritten by the rules.
  if (t.splat || !grid) return;
  t.splat = std::make_shared<SplatWeights>(make_rule_splat(*grid, t.desc->base, layers));
}

void mark_heights_changed(Terrain& t, const CellRect& cells) {
  // The same area is kept twice, in world metres and in cells. Both are merged rather than
  // assigned, so several edits add up until the pending areas are taken. The heights must exist,
  // as their size and spacing drive the conversion.
  merge_rect(t.pending_rebuild, cell_rect_to_world(cells, t.heights->samples, t.heights->spacing));
  merge_rect(t.pending_cells, cells);
  t.height_range.reset();
  t.edited = true;
  t.last_height_edit = std::chrono::steady_clock::now();
}

Result<BrushKind> undo_terrain_stroke(Terrain& t, bool redo, std::optional<uint64_t> stroke) {
  const char* word = redo ? "redo" : "undo";
  if (t.desc && !t.heights && t.building) return fail("the terrain is still being built");
  std::vector<UndoStroke>& from = redo ? t.undo.redo : t.undo.undo;
  std::vector<UndoStroke>& to = redo ? t.undo.undo : t.undo.redo;
  if (from.empty()) return fail(std::string("nothing to ") + word + " on the terrain");
  // A stroke without a key never equals a requested key, so it is refused as well.
  if (stroke && from.back().key != stroke) {
    const std::optional<uint64_t>& key = from.back().key;
    return fail(std::string("the terrain stroke to ") + word + " is " +
                (key ? std::to_string(*key) : std::string("one without a key")) + ", not " + std::to_string(*stroke));
  }
  // The refusals above return before the undo store is touched.
  t.undo.joinable = false;
  t.undo.set_aside.reset();
  const BrushKind kind = from.back().kind;
  if (!built_heights(t) || (kind == BrushKind::Paint && !t.splat))
    return fail("this scene has no terrain to undo on");
  UndoStroke step = std::move(from.back());
  from.pop_back();
  if (kind == BrushKind::Sculpt) {
    // The swap leaves the replaced values in the step, so one record serves both ways: a stroke
    // that raised 10 to 12 holds 10, and undoing it puts 10 back and keeps 12 for redo. No
    // rectangle back means nothing to mark.
    if (std::optional<CellRect> cells = step.swap_blocks(height_floats(heights_mut(t))))
      mark_heights_changed(t, *cells);
  } else {
    SplatWeights& splat = splat_mut(t);
    if (std::optional<CellRect> texels = step.swap_blocks(splat_floats(splat)))
      merge_rect(t.pending_rebuild, texel_rect_to_world(*texels, splat, land_extent(*t.heights)));
    t.painted = true;
  }
  to.push_back(std::move(step));
  return kind;
}

void install_terrain_heights(Terrain& t, std::shared_ptr<const HeightGrid> heights,
                             std::optional<SystemMemory> memory) {
  t.heights = std::move(heights);
  t.height_range.reset();
  t.undo.budget = terrain_undo_budget(memory);
  // The budget is set first so that the trim works to the new figure.
  t.undo.trim_to_budget();
  t.splat.reset();
}

void share_terrain_view(Terrain& into, const Terrain& from) {
  into.desc = from.desc;
  into.heights = from.heights;
  into.splat = from.splat;
  into.streams_tiles = from.streams_tiles;
  into.height_range = from.height_range;
  into.detail.snapshot = from.detail.snapshot;
  into.owned_entities = from.owned_entities;
}

void release_terrain_view(Terrain& view) {
  view.desc.reset();
  view.heights.reset();
  view.splat.reset();
  view.height_range.reset();
  view.detail.snapshot.reset();
  view.owned_entities.clear();
}

uint64_t terrain_detail_budget(std::optional<SystemMemory> memory) {
  constexpr uint64_t MiB = uint64_t{1} << 20;
  if (!memory || memory->total == 0) return 512 * MiB;
  // 16 GiB of memory gives 1 GiB; 2 GiB gives 128 MiB, raised to 256 MiB; 128 GiB gives 8 GiB, cut
  // to 4 GiB.
  return std::min(std::max(memory->total / 16, 256 * MiB), 4096 * MiB);
}

}  // namespace hv::engine
