/*
 * Turns the terrain description and heights into tile and water entities and keeps them in step
 * with the camera and with edits. Tiles are the leaves of a quadtree over the square land.
 * Dropping dirty tiles also forgets the last camera position, so the next tile pass runs in full
 * and builds them again. Terrain holds the shared state: the tiles with their entity and mesh, the
 * mesh slots free for reuse and the ids of the entities made here. The tile and water plane passes
 * read the description unchecked, so it must be set before they run.
 */
#include "engine/core/terrain_passes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/elapsed.h"
#include "engine/core/engine.h"
#include "engine/core/view_scale.h"
#include "engine/math/color.h"
#include "engine/terrain/splat_paint.h"
#include "engine/terrain/terrain_rect.h"
#include "engine/terrain/water_features.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Linear RGB of water without a colour of its own.
constexpr Vec3 kDefaultWaterColor{0.0122865f, 0.0761854f, 0.1247718f};

// A row of n samples spans n - 1 gaps: 1025 samples at spacing 2 give a side of 2048.
float land_side(const HeightGrid& grid) { return static_cast<float>(grid.samples - 1) * grid.spacing; }

struct TileSquare {
  float x0, z0, side;
};

// The land is centred on the origin and level l cuts each side into 2^l parts. With extent 2048,
// level 2 and x = 1, the side is 512 and x0 is -512.
TileSquare tile_square(const TileKey& k, float extent) {
  const float side = extent / static_cast<float>(uint64_t{1} << k.level);
  return {-extent / 2 + static_cast<float>(k.x) * side, -extent / 2 + static_cast<float>(k.z) * side, side};
}

// The engine keeps the mesh and only its slot becomes free. The iterator is invalid afterwards, so
// a loop must step past the tile first.
void remove_tile(Terrain& t, Engine& e, std::map<TileKey, ChunkEntry, TileKeyOrder>::iterator it) {
  e.entities.swap_remove(it->second.entity);
  t.owned_entities.erase(it->second.entity);
  t.free_mesh_slots.push_back(it->second.mesh);
  t.chunks.erase(it);
}

// One key holds the other when both lie on one line of the quadtree.
bool same_quadtree_line(const TileKey& a, const TileKey& b) {
  // Shifting the deeper key up to the shallower level gives its ancestor there: (5, 2) on level 3
  // becomes (1, 0) on level 1. Equal keys shift by 0 and match.
  const TileKey& shallow = a.level <= b.level ? a : b;
  const TileKey& deep = a.level <= b.level ? b : a;
  const unsigned shift = deep.level - shallow.level;
  return (deep.x >> shift) == shallow.x && (deep.z >> shift) == shallow.z;
}

// The range is worked out once and kept in height_range, which must be reset for changed heights
// to count. Detail tiles may lie below or above the coarse grid, so they can widen it.
std::array<float, 2> tile_height_range(Terrain& t) {
  if (t.height_range) return *t.height_range;
  auto [lo, hi] = height_range(t.heights->heights, global_pool());
  if (const DetailTiles* d = t.detail.snapshot.get()) {
    if (d->lowest < lo) lo = d->lowest;
    if (d->highest > hi) hi = d->highest;
  }
  t.height_range = std::array<float, 2>{lo, hi};
  return *t.height_range;
}

// Where a new mesh goes: the last free slot, else a new one.
uint32_t place_tile_mesh(Terrain& t, Engine& e, BuiltTile& built) {
  // Either way the shape and mesh are moved out of the built tile; its key and centre stay
  // readable for the caller.
  if (!t.free_mesh_slots.empty()) {
    const uint32_t slot = t.free_mesh_slots.back();
    t.free_mesh_slots.pop_back();
    replace_terrain_mesh(e, slot, std::move(built.shape), std::move(built.mesh));
    return slot;
  }
  return e.add_mesh(std::move(built.mesh), std::move(built.shape));
}

// A colour that cannot be resolved falls back to the default without a message.
Vec3 water_color(const TerrainDesc& desc) {
  if (desc.water && desc.water->color)
    if (Result<Vec3> c = resolve_color(*desc.water->color)) return *c;
  return kDefaultWaterColor;
}

EntityRecord water_record(Vec3 position, Vec3 scale, uint32_t mesh, Vec3 color) {
  EntityRecord r;
  r.position = position;
  r.scale = scale;
  r.mesh = mesh;
  r.color = color;
  r.metallic = 0;
  r.roughness = 0.06f;
  return r;
}

Vertex water_vertex(float x, float y, float z, float u, float v) {
  return {.position = {x, y, z}, .normal = {0, 1, 0}, .tint = {1, 1, 1}, .uv = {u, v}};
}

}  // namespace

EntityId add_terrain_entity(Terrain& t, Engine& e, std::string name, const EntityRecord& record) {
  EntityRecord made = record;
  made.terrain_made = true;
  const EntityId id = e.entities.insert(std::move(name), made);
  t.owned_entities.insert(id);
  return id;
}

void replace_terrain_mesh(Engine& e, uint32_t index, std::shared_ptr<const MeshShape> shape, Mesh mesh) {
  // An index without a mesh is ignored. Otherwise the shape is set here, as Engine::replace_mesh
  // leaves shapes alone.
  if (index >= e.mesh_shapes.size()) return;
  e.mesh_shapes[index] = std::move(shape);
  e.replace_mesh(index, std::move(mesh));
}

void invalidate_dirty_tiles(Terrain& t, Engine& e) {
  // Without heights the pending rectangle stays waiting; once taken, it is handled a single time.
  if (!t.pending_rebuild || !t.heights) return;
  const WorldRect r = *std::exchange(t.pending_rebuild, std::nullopt);
  const float extent = land_side(*t.heights);
  for (auto it = t.chunks.begin(); it != t.chunks.end();) {
    const TileSquare sq = tile_square(it->first, extent);
    // The comparisons include the edges, so a tile that only borders the rectangle goes too, as it
    // shares the changed edge with its neighbour.
    const bool touches = sq.x0 <= r.x1 && sq.x0 + sq.side >= r.x0 && sq.z0 <= r.z1 && sq.z0 + sq.side >= r.z0;
    if (touches)
      remove_tile(t, e, it++);
    else
      ++it;
  }
  t.last_view.reset();
}

void update_terrain_tiles(Terrain& t, Engine& e, Vec3 camera, std::optional<TerrainBudget> budget) {
  const TerrainDesc& desc = *t.desc;
  // With a tile size of 64, a camera move of up to 16 since the last pass changes nothing, unless
  // no tiles exist or some are still unbuilt.
  if (t.last_view && length(camera - *t.last_view) <= desc.tile * 0.25f && !t.chunks.empty() && !t.chunks_pending)
    return;
  t.last_view = camera;
  const std::array<float, 2> range = tile_height_range(t);
  const float extent = land_side(*t.heights);
  const float view = desc.view * published_view_scale().value_or(1.0f);
  // The first level whose tiles are no larger than the wanted size, or 16 if none is: extent 2048
  // and tile 64 give level 5. The 1% of slack keeps rounding from adding a level.
  uint8_t deepest = 16;
  for (uint8_t l = 0; l <= 16; ++l)
    if (extent / static_cast<float>(uint64_t{1} << l) <= desc.tile * 1.01f) {
      deepest = l;
      break;
    }
  // Height of the camera above or below the whole range of the land, 0 within it: land from 0 to
  // 100 and a camera at 130 give 30.
  const float dy = std::max({desc.base + range[0] - camera.y, camera.y - (desc.base + range[1]), 0.0f});

  std::vector<TileKey> wanted;
  std::vector<TileKey> stack{TileKey{}};
  while (!stack.empty()) {
    const TileKey k = stack.back();
    stack.pop_back();
    const TileSquare sq = tile_square(k, extent);
    // Distance to the nearest edge along one axis, 0 over the tile: for a tile from 0 to 512, a
    // camera at 600 gives 344 - 256 = 88.
    const float dx = std::max(std::abs(camera.x - (sq.x0 + sq.side / 2)) - sq.side / 2, 0.0f);
    const float dz = std::max(std::abs(camera.z - (sq.z0 + sq.side / 2)) - sq.side / 2, 0.0f);
    const float d = std::sqrt(dy * dy + dx * dx + dz * dz);
    // The children lie inside this square and so are no nearer, which lets the whole branch be
    // skipped.
    if (d > view) continue;
    // A near tile is replaced by its four children and is not wanted itself, so wanted tiles do
    // not overlap. With side 512 and detail 2 it splits below a distance of 1024.
    if (k.level < deepest && d < sq.side * desc.detail) {
      const uint8_t l = static_cast<uint8_t>(k.level + 1);
      for (const TileKey child : {TileKey{2 * k.x, 2 * k.z, l}, TileKey{2 * k.x + 1, 2 * k.z, l},
                                  TileKey{2 * k.x, 2 * k.z + 1, l}, TileKey{2 * k.x + 1, 2 * k.z + 1, l}})
        stack.push_back(child);
      continue;
    }
    wanted.push_back(k);
  }
  std::sort(wanted.begin(), wanted.end(), TileKeyOrder{});
  const std::set<TileKey, TileKeyOrder> wanted_set(wanted.begin(), wanted.end());
  std::vector<TileKey> stale;
  for (const auto& [key, entry] : t.chunks)
    if (!wanted_set.contains(key)) stale.push_back(key);
  std::vector<TileKey> additions;
  for (const TileKey& k : wanted)
    if (!t.chunks.contains(k)) additions.push_back(k);
  auto centre_distance = [&](const TileKey& k) {
    const TileSquare sq = tile_square(k, extent);
    const float dx = camera.x - (sq.x0 + sq.side / 2), dz = camera.z - (sq.z0 + sq.side / 2);
    return dx * dx + dz * dz;
  };
  // Nearest tiles are built first. The sort is stable, so tiles at equal distance keep their key
  // order and the build order is repeatable.
  std::stable_sort(additions.begin(), additions.end(),
                   [&](const TileKey& a, const TileKey& b) { return centre_distance(a) < centre_distance(b); });

  // Without a time budget a pass builds all its additions at once; with
  // one, batches of one tile per worker thread until the budget is spent, so
  // a camera that comes to a large unbuilt area spreads the work over ticks.
  size_t built_count = 0;
  if (!additions.empty()) {
    Result<std::vector<TerrainLayer>> layers = resolve_terrain_layers(desc);
    // Nothing is built in this case, so the additions count as unbuilt below and the next call
    // tries again.
    if (!layers) {
      t.messages.push_back("terrain layers: " + layers.error().message);
    } else {
      const TileBuildEnv env{.extent = extent,
                             .base = desc.base,
                             .layers = &*layers,
                             .splat = t.splat,
                             .heights = t.heights,
                             .detail = t.detail.snapshot};
      // Material 0 serves when none is named or the name is unknown; the tiles are built all the
      // same.
      uint32_t material = 0;
      if (desc.material) {
        Result<uint32_t> found = e.asset_names.resolve_material(*desc.material);
        if (found)
          material = *found;
        else
          t.messages.push_back("terrain material: " + found.error().message);
      }
      // With 10 additions and 4 threads, the batches under a budget are 4, 4 and 2 tiles.
      const size_t batch = budget ? static_cast<size_t>(std::max(global_pool().threads(), 1)) : additions.size();
      while (built_count < additions.size()) {
        const size_t count = std::min(batch, additions.size() - built_count);
        std::vector<BuiltTile> tiles = build_tile_meshes(std::span(additions).subspan(built_count, count), env);
        for (BuiltTile& built : tiles) {
          const uint32_t mesh = place_tile_mesh(t, e, built);
          EntityRecord r;
          r.position = {built.center_x, desc.base, built.center_z};
          r.mesh = mesh;
          r.color = {1, 1, 1};
          r.metallic = 0;
          r.roughness = 0.95f;
          r.material = material;
          const EntityId id = add_terrain_entity(t, e, "", r);
          if (auto old = t.chunks.find(built.key); old != t.chunks.end()) remove_tile(t, e, old);
          t.chunks[built.key] = {id, mesh};
        }
        built_count += count;
        // The time is checked after a batch, so a pass makes progress even when its budget was
        // spent before it began.
        if (budget && ms_since(budget->first) >= budget->second) break;
      }
    }
  }
  const std::vector<TileKey> unbuilt(additions.begin() + static_cast<std::ptrdiff_t>(built_count), additions.end());
  // Makes the next call pass the early return even when the camera stands still.
  t.chunks_pending = !unbuilt.empty();
  for (const TileKey& k : stale) {
    // An old tile stays while an unbuilt one is to cover the same ground, so no hole shows. A
    // split tile, for instance, goes only when its last wanted child is built.
    const bool needed = std::any_of(unbuilt.begin(), unbuilt.end(),
                                    [&](const TileKey& u) { return same_quadtree_line(u, k); });
    if (needed) continue;
    if (auto it = t.chunks.find(k); it != t.chunks.end()) remove_tile(t, e, it);
  }
}

void place_water_plane(Terrain& t, Engine& e, Vec3 camera) {
  const TerrainDesc& desc = *t.desc;
  // The plane follows the camera in steps of 64: x = 90 gives 64 and x = 100 gives 128. The
  // description must have water here.
  const Vec3 at{std::round(camera.x / 64) * 64, desc.water->level, std::round(camera.z / 64) * 64};
  // An existing plane is only moved and keeps its size and colour; if its entity is gone, a new
  // one is made.
  if (t.water_entity)
    if (EntityRecord* r = e.entities.get_mut(*t.water_entity)) {
      r->position = at;
      return;
    }
  // A size of NaN means the land has no set size, so the view distance stands in. View 20000 and
  // size 8192 then give a plane of 44000, above the minimum of 40000.
  const float size = std::isnan(desc.size) ? desc.view : desc.size;
  const float s = std::max(2.2f * std::max(desc.view, size), 40000.0f);
  const uint32_t plane = e.asset_names.find_mesh("plane").value_or(0);
  t.water_entity = add_terrain_entity(t, e, "water", water_record(at, {s, 1, s}, plane, water_color(desc)));
}

void rebuild_rivers_and_lakes(Terrain& t, Engine& e) {
  t.water_generation = t.generation;
  // The entities are removed but their mesh slots stay in water_mesh_slots for the features added
  // below.
  for (EntityId id : t.water_entities) {
    e.entities.swap_remove(id);
    t.owned_entities.erase(id);
  }
  t.water_entities.clear();
  const WaterFeatures none;
  // Missing water counts as empty, so the old entities still go and both counts become 0.
  const WaterFeatures& water = t.water ? *t.water : none;
  t.status.rivers = static_cast<uint32_t>(water.rivers.size());
  t.status.lakes = static_cast<uint32_t>(water.lakes.size());
  const Vec3 color = water_color(*t.desc);
  size_t k = 0;
  auto add = [&](Mesh mesh, const char* name) {
    std::shared_ptr<const MeshShape> shape = build_mesh_shape(mesh);
    uint32_t slot = 0;
    // The k-th feature takes the k-th slot: with 3 slots, 5 features add 2 more. Slots beyond the
    // last feature wait unused for a later rebuild.
    if (k < t.water_mesh_slots.size()) {
      slot = t.water_mesh_slots[k];
      replace_terrain_mesh(e, slot, std::move(shape), std::move(mesh));
    } else {
      slot = e.add_mesh(std::move(mesh), std::move(shape));
      t.water_mesh_slots.push_back(slot);
    }
    ++k;
    t.water_entities.push_back(
        add_terrain_entity(t, e, name, water_record({0, t.desc->base, 0}, {1, 1, 1}, slot, color)));
  };
  for (const RiverWater& river : water.rivers) add(river_mesh(river), "river");
  for (const LakeWater& lake : water.lakes) add(lake_mesh(lake), "lake");
}

// Lays a flat ribbon along the points, with two vertices per point, each `reach` away from the
// line. A single point gives two vertices and no triangles, an empty river an empty mesh.
Mesh river_mesh(const RiverWater& river) {
  Mesh m;
  const std::vector<std::array<float, 3>>& p = river.points;
  const float w = river.reach;
  float travelled = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    // A point takes its direction from the segment that leads to it; the first has none and uses
    // the segment after it.
    const auto& from = p[i == 0 ? 0 : i - 1];
    const auto& to = p[i == 0 ? std::min<size_t>(1, p.size() - 1) : i];
    float dx = to[0] - from[0], dz = to[2] - from[2];
    const float len = std::sqrt(dx * dx + dz * dz), inv = 1 / len;
    // Points that coincide in plan, or lie too close for a finite inverse, give no direction, so
    // +x is used instead of dividing by zero.
    if (!(len > 0) || !std::isfinite(inv)) {
      dx = 1;
      dz = 0;
    } else {
      dx *= inv;
      dz *= inv;
    }
    if (i > 0) {
      const auto& a = p[i - 1];
      const float ex = p[i][0] - a[0], ey = p[i][1] - a[1], ez = p[i][2] - a[2];
      travelled += std::sqrt(ex * ex + ey * ey + ez * ez);
    }
    // The sideways offset is at right angles to the direction: for (1, 0) and w = 3 the vertices
    // lie at z - 3 and z + 3. Both texture axes advance by 0.25 per unit, as u covers w / 2 over a
    // width of 2w.
    const float ox = w * dz, oz = -w * dx;
    m.vertices.push_back(water_vertex(p[i][0] + ox, p[i][1], p[i][2] + oz, 0, 0.25f * travelled));
    m.vertices.push_back(water_vertex(p[i][0] - ox, p[i][1], p[i][2] - oz, w / 2, 0.25f * travelled));
  }
  auto add_triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
    const Vec3 &va = m.vertices[a].position, &vb = m.vertices[b].position, &vc = m.vertices[c].position;
    // This is the y part of the cross product of b - a and c - a. When it is negative the triangle
    // faces down, so b and c change places; a sharp bend can cause that.
    const float turn = (vc.x - va.x) * (vb.z - va.z) - (vc.z - va.z) * (vb.x - va.x);
    if (turn >= 0)
      m.indices.insert(m.indices.end(), {a, b, c});
    else
      m.indices.insert(m.indices.end(), {a, c, b});
  };
  // Point i owns vertices 2i and 2i + 1, so each pair of neighbouring points gives two triangles.
  // Writing i + 1 on the left avoids an underflow for an empty river.
  for (uint32_t i = 0; i + 1 < p.size(); ++i) {
    add_triangle(2 * i, 2 * i + 1, 2 * i + 2);
    add_triangle(2 * i + 1, 2 * i + 3, 2 * i + 2);
  }
  return m;
}

// Builds a disc as a fan: vertex 0 is the centre and 1 to 64 form the rim. Texture coordinates run
// from 0 to r / 2 across the lake, the same 0.25 per unit as on rivers.
Mesh lake_mesh(const LakeWater& lake) {
  Mesh m;
  const float r = lake.radius;
  m.vertices.push_back(water_vertex(lake.x, lake.level, lake.z, 0.25f * r, 0.25f * r));
  for (int k = 0; k < 64; ++k) {
    const float a = static_cast<float>(k) * 2 * std::numbers::pi_v<float> / 64;
    const float c = std::cos(a), s = std::sin(a);
    m.vertices.push_back(
        water_vertex(lake.x + r * c, lake.level, lake.z + r * s, 0.25f * (r + r * c), 0.25f * (r + r * s)));
  }
  // The modulo closes the ring, as j = 64 pairs with vertex 1. Naming the next rim vertex before j
  // makes the triangles face up.
  for (uint32_t j = 1; j <= 64; ++j) m.indices.insert(m.indices.end(), {0, (j % 64) + 1, j});
  return m;
}

}  // namespace hv::engine
