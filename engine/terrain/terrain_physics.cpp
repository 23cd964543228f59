/*
 * Keeps the physics world's ground in step with the terrain in two stages. A changed generation
 * replaces the fixed body and its coarse collider, and also drops the detail set physics held, so
 * the second stage of the same call hangs the loaded tiles on the new body. That second stage
 * compares detail snapshots, removes and adds tile colliders and gathers the changed rectangles.
 * Those rectangles drive both the holes in the coarse heightfield and the regions noted in the
 * physics world.
 */
#include "engine/terrain/terrain_physics.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "engine/physics/detail_tiles.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/detail_stream.h"
#include "engine/terrain/land_noise.h"
#include "engine/terrain/terrain.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

using ColliderKey = std::pair<uint64_t, uint64_t>;

// The generation is recorded before any early return, so land without heights is not rebuilt on
// each call. It then has no body, which also stops sync_detail_colliders.
void rebuild_coarse_ground(PhysicsWorld& w, Terrain& t) {
  const float base = t.desc ? t.desc->base : 0.0f;
  // Takes the collider the terrain carries and leaves null behind, so this shape is not used again
  // for later heights. Null here means one is built below.
  SharedShape shape = std::exchange(t.collider, nullptr);
  w.terrain_generation = t.generation;
  w.terrain_changed = true;
  w.terrain_heightfield = t.heights;
  w.terrain_base = base;
  w.terrain_height_range = {0, 0};
  if (t.heights && !t.heights->heights.empty()) {
    const auto [lo, hi] = height_range(t.heights->heights, global_pool());
    w.terrain_height_range = {lo, hi};
  }
  // The detail colliders hang on the body and go with it.
  w.terrain_detail.reset();
  // A key left here would make sync_detail_colliders believe that the tile still has its collider
  // and skip it.
  w.detail_colliders.clear();
  if (w.terrain_body) {
    w.remove_body(*w.terrain_body);
    std::erase(w.added_bodies, *w.terrain_body);
    w.terrain_body.reset();
    w.terrain_collider.reset();
  }
  if (!t.heights) return;
  if (!shape) {
    Result<SharedShape> built = build_heightfield_collider(t.heights);
    if (!built) return;  // fewer than 2 samples a side: the builder never makes such land
    shape = std::move(*built);
  }
  const BodyHandle body =
      w.create_body({.type = BodyType::Fixed, .position = {0, base, 0}, .user = kTerrainUserValue});
  const std::optional<ColliderHandle> collider =
      w.insert_collider({.shape = std::move(shape), .friction = kTerrainFriction, .user = kTerrainUserValue}, body);
  w.added_bodies.push_back(body);
  w.terrain_body = body;
  w.terrain_collider = collider;
}

// One world coordinate's tile on one axis of the detail grid; none outside it.
std::optional<uint64_t> detail_axis_tile(const DetailTiles& d, float p) {
  const float last = static_cast<float>(d.samples - 1);
  // The grid is centred on the origin, so half its width turns p into a sample position. With 9
  // samples at spacing 1, p = -4 gives 0 and p = 4 gives 8.
  const float f = (p + last * d.spacing / 2) / d.spacing;
  // The negated test also puts NaN outside.
  if (!(f >= 0 && f <= last)) return std::nullopt;
  // The far edge belongs to the last tile: position 8 with a step of 4 would be tile 2 of 2, and
  // is cut to 1.
  return std::min(static_cast<uint64_t>(f) / d.tile_step, d.tiles_per_side - 1);
}

// Coarse cells under the changed rectangles: a hole where loaded tiles hold
// both of its near and far corner points on both axes, present otherwise.
void follow_coarse_cells(PhysicsWorld& w, const DetailTiles& d, const DetailTiles* loaded,
                         const std::vector<WorldRect>& rects) {
  if (!w.terrain_heightfield || !w.terrain_collider) return;
  const SharedShape shape = w.collider_shape(*w.terrain_collider);
  if (!shape) return;
  const HeightGrid& g = *w.terrain_heightfield;
  const float hs = g.spacing, half = static_cast<float>(g.samples - 1) * hs / 2;
  const int64_t last_cell = static_cast<int64_t>(g.samples) - 2;
  // Clamped so that a rectangle reaching past the land touches only real cells. A position that is
  // not finite becomes cell 0, since casting it to an integer would be undefined.
  auto cell_of = [&](float p) {
    const float f = std::floor((p + half) / hs);
    return std::clamp<int64_t>(std::isfinite(f) ? static_cast<int64_t>(f) : 0, 0, last_cell);
  };
  auto is_loaded = [&](uint64_t tx, uint64_t tz) {
    return loaded && loaded->loaded.contains(tz * d.tiles_per_side + tx);
  };
  for (const WorldRect& r : rects) {
    for (int64_t j = cell_of(r.z0); j <= cell_of(r.z1); ++j) {
      const float zc = static_cast<float>(j) * hs - half;
      // The probes sit 1% inside the cell, so a cell edge lying on a tile border does not ask for
      // the neighbouring tile. A cell from 0 to 4 is probed at 0.04 and 3.96.
      const auto z_near = detail_axis_tile(d, zc + 0.01f * hs), z_far = detail_axis_tile(d, zc + 0.99f * hs);
      for (int64_t i = cell_of(r.x0); i <= cell_of(r.x1); ++i) {
        const float xc = static_cast<float>(i) * hs - half;
        const auto x_near = detail_axis_tile(d, xc + 0.01f * hs), x_far = detail_axis_tile(d, xc + 0.99f * hs);
        const bool hole = x_near && x_far && z_near && z_far && is_loaded(*x_near, *z_near) &&
                          is_loaded(*x_far, *z_near) && is_loaded(*x_near, *z_far) && is_loaded(*x_far, *z_far);
        // Written for holes and present cells alike, because a tile that left must give its coarse
        // cells back to collision.
        set_heightfield_cell_removed(shape, static_cast<uint32_t>(i), static_cast<uint32_t>(j), hole);
      }
    }
  }
}

void sync_detail_colliders(PhysicsWorld& w, const Terrain& t) {
  const std::shared_ptr<const DetailTiles>& now = t.detail.snapshot;
  const bool on = now != nullptr;
  if (!w.terrain_body) return;
  // Compares the snapshot pointers, not the tiles in them.
  if (on ? w.terrain_detail == now : !w.terrain_detail) return;
  // With detail gone, the set physics still holds supplies the grid layout for placing the leaving
  // tiles.
  const DetailTiles& config = on ? *now : *w.terrain_detail;
  if (config.samples < 2 || config.tile_step == 0 || config.tiles_per_side == 0) return;
  std::set<ColliderKey> wanted;
  // Keys number the tiles row by row: with 4 tiles a side, key 6 is x 2, z 1.
  if (on)
    for (const auto& [key, tile] : now->loaded) wanted.insert({key % config.tiles_per_side, key / config.tiles_per_side});
  std::vector<WorldRect> changed;
  for (auto it = w.detail_colliders.begin(); it != w.detail_colliders.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    w.remove_collider(it->second);
    changed.push_back(detail_tile_rect(config, it->first.first, it->first.second));
    it = w.detail_colliders.erase(it);
  }
  if (on) {
    for (const auto& [key, tile] : now->loaded) {
      const ColliderKey xz{key % config.tiles_per_side, key / config.tiles_per_side};
      if (w.detail_colliders.contains(xz) || !tile || !tile->collider) continue;
      const WorldRect r = detail_tile_rect(config, xz.first, xz.second);
      const std::optional<ColliderHandle> c = w.insert_collider(
          {.shape = tile->collider, .translation = {(r.x0 + r.x1) / 2, 0, (r.z0 + r.z1) / 2},
           .friction = kTerrainFriction, .user = kTerrainUserValue},
          *w.terrain_body);
      if (!c) continue;
      w.detail_colliders[xz] = *c;
      changed.push_back(r);
    }
  }
  follow_coarse_cells(w, config, on ? now.get() : nullptr, changed);
  // Heights are relative to the body, so the base is added for world bounds. The joined range
  // covers the ground before and after the change.
  const float low = std::min(config.lowest, w.terrain_height_range[0]) + w.terrain_base;
  const float high = std::max(config.highest, w.terrain_height_range[1]) + w.terrain_base;
  for (const WorldRect& r : changed) w.terrain_regions.push_back({{r.x0, low, r.z0}, {r.x1, high, r.z1}});
  if (on) {
    // This only widens the range; a rebuild sets it back to that of the coarse heights.
    w.terrain_height_range = {std::min(w.terrain_height_range[0], config.lowest),
                              std::max(w.terrain_height_range[1], config.highest)};
    w.terrain_detail = now;
  } else {
    w.terrain_detail.reset();
  }
}

}  // namespace

void sync_terrain_physics(PhysicsWorld& w, Terrain& t) {
  if (t.generation != w.terrain_generation) rebuild_coarse_ground(w, t);
  sync_detail_colliders(w, t);
}

}  // namespace hv::engine
