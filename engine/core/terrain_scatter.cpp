/*
 * Keeps maps of ground cells filled around the camera, each keyed by rule or set index and cell
 * coordinates. A pass drops the far cells, gathers the missing near ones and records what it
 * built, so a cell in a map counts as done. The last camera cell is stored per pass and ends it
 * early while unchanged, so whoever removes cells must also reset that value. Instanced cells are
 * copied into a sorted flat list that has to be rebuilt after a change to their map. Parking works
 * apart from the cells, on its own timer.
 */
#include "engine/core/terrain_scatter.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/elapsed.h"
#include "engine/core/engine.h"
#include "engine/core/terrain_passes.h"
#include "engine/physics/pose_math.h"
#include "engine/terrain/points_import.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

using Clock = std::chrono::steady_clock;

// Scatter keeps cells out to here from the camera, and fills them in to the
// nearer add distance, so a cell at the edge does not flicker.
float cell_drop_distance(float radius) { return 32.0f + 1.15f * radius; }
// With a radius of 100 a cell is added up to 116 m away and dropped only beyond 147 m.
float cell_add_distance(float radius) { return 16.0f + radius; }

void remove_cell_entities(Terrain& t, Engine& e, const std::vector<EntityId>& ids) {
  for (EntityId id : ids) {
    e.entities.swap_remove(id);
    // An id leaves the owned set together with its entity, or the set would name an entity that is
    // gone.
    t.owned_entities.erase(id);
  }
}

// Removes the entity cells `gone` answers true for.
template <class Gone>
void drop_entity_cells(Terrain& t, Engine& e, std::map<CellKey, std::vector<EntityId>>& cells, Gone gone) {
  for (auto it = cells.begin(); it != cells.end();) {
    if (gone(it->first)) {
      // The ids live inside the map entry, so the entities must go before the entry is erased.
      remove_cell_entities(t, e, it->second);
      it = cells.erase(it);
    } else {
      ++it;
    }
  }
}

// Removes the instanced cells `gone` answers true for; true when any went.
template <class Gone>
bool drop_instanced_cells(Terrain& t, Gone gone) {
  const size_t before = t.instanced_cells.size();
  std::erase_if(t.instanced_cells, [&](const auto& entry) { return gone(entry.first); });
  return t.instanced_cells.size() != before;
}

// Makes the flat list anew from the map, which stays the one source of truth; call it after cells
// are added or removed.
void rebuild_instanced_batches(Terrain& t) {
  t.instanced_batches.clear();
  t.instanced_batches.reserve(t.instanced_cells.size());
  for (const auto& [key, batch] : t.instanced_cells) t.instanced_batches.push_back(batch);
  sort_instanced_batches(t.instanced_batches);
}

// One copy of a template where a placement puts it: the placement turns the
// template's own rotation, and scales its scale.
EntityId add_scatter_copy(Terrain& t, Engine& e, const EntityRecord& tmpl, Quat rotation, Vec3 position,
                          float scale) {
  EntityRecord r = tmpl;
  r.rotation = quat_mul(rotation, tmpl.rotation);
  r.position = position;
  r.scale = tmpl.scale * scale;
  return add_terrain_entity(t, e, "", r);
}

// The cells around the camera cell that a layer of `radius` wants and does
// not hold yet, in scan order (rows, then columns), with their distances.
template <class Held>
void scatter_candidates(uint64_t index, float radius, std::array<int32_t, 2> cell, Vec3 camera, Held held,
                        std::vector<ScatterCellRequest>& out) {
  // A cell k steps away has its centre at least 32k - 16 m off, so an add distance of radius + 16
  // needs k up to radius / 32 + 1. A radius of 100 gives 5, a square of 11 by 11 cells.
  const int64_t reach = static_cast<int64_t>(std::ceil(std::max(radius, 0.0f) / kScatterCell)) + 1;
  const float add = cell_add_distance(radius);
  // The loops count in 64 bits and are clamped to the 32-bit range, so a camera cell near the
  // limits neither overflows nor wraps in the casts below.
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  for (int64_t cz = std::max(lo, cell[1] - reach); cz <= std::min(hi, cell[1] + reach); ++cz)
    for (int64_t cx = std::max(lo, cell[0] - reach); cx <= std::min(hi, cell[0] + reach); ++cx) {
      const CellKey key{index, static_cast<int32_t>(cx), static_cast<int32_t>(cz)};
      if (held(key)) continue;
      const float d = cell_centre_distance(key.x, key.z, camera.x, camera.z);
      // Written as a negation so that a NaN distance is refused too.
      if (!(d <= add)) continue;
      out.push_back({index, d, key.x, key.z});
    }
}

}  // namespace

void refresh_terrain_cells(Terrain& t, Engine& e, WorldRect r) {
  auto meets = [&](const CellKey& k) { return cell_meets_rect(k.x, k.z, r.x0, r.z0, r.x1, r.z1); };
  drop_entity_cells(t, e, t.scatter_cells, meets);
  drop_entity_cells(t, e, t.point_cells, meets);
  if (drop_instanced_cells(t, meets)) rebuild_instanced_batches(t);
  // Forgetting the camera cells is what refills the gaps: with a camera that stands still, both
  // passes would otherwise return early.
  t.scatter_cell.reset();
  t.points_cell.reset();
}

// Drops far cells, builds the missing instanced cells in full, then places entity cells nearest
// first in batches until the work, the entity limit or the budget ends. Neither limit holds back
// instanced cells.
void stream_scatter(Terrain& t, Engine& e, const TerrainDesc& desc, Vec3 camera,
                    std::optional<std::pair<Clock::time_point, float>> deadline) {
  if (desc.scatter.empty()) return;
  const std::array<int32_t, 2> cell = camera_cell(camera.x, camera.z);
  if (t.scatter_cell == cell) return;
  t.scatter_cell = cell;

  // A cell of a rule the description no longer has is far in any case.
  auto far = [&](const CellKey& k) {
    // The index is tested first because the radius lookup after it needs a rule that exists.
    return k.index >= desc.scatter.size() ||
           !(cell_centre_distance(k.x, k.z, camera.x, camera.z) <= cell_drop_distance(desc.scatter[k.index].radius));
  };
  drop_entity_cells(t, e, t.scatter_cells, far);
  bool instanced_changed = drop_instanced_cells(t, far);

  std::vector<std::optional<EntityRecord>> templates(desc.scatter.size());
  for (size_t i = 0; i < desc.scatter.size(); ++i) {
    // A rule that failed once is skipped while it stays in this set, so its message is not
    // repeated on each pass.
    if (t.failed_layers.contains(i)) continue;
    Result<EntityRecord> made = EntityRecord::from_desc(desc.scatter[i].entity, e.asset_names);
    if (!made) {
      t.failed_layers.insert(i);
      t.messages.push_back("terrain scatter[" + std::to_string(i) + "]: " + made.error().message);
      continue;
    }
    templates[i] = std::move(*made);
  }

  const ScatterEnvironment env{t.heights, t.detail.snapshot, &desc, t.water};
  WorkerPool& pool = global_pool();
  std::vector<ScatterCellRequest> entity_cells;
  for (size_t i = 0; i < desc.scatter.size(); ++i) {
    // A rule without a template asks for no cells, so the templates read further down always hold
    // a value.
    if (!templates[i]) continue;
    const ScatterDesc& layer = desc.scatter[i];
    std::vector<ScatterCellRequest> wanted;
    // Instanced cells are gathered per rule and built at once; entity cells of all rules share one
    // list, so that distance alone decides their order.
    scatter_candidates(i, layer.radius, cell, camera,
                       [&](const CellKey& k) { return t.scatter_cells.contains(k) || t.instanced_cells.contains(k); },
                       layer.instanced ? wanted : entity_cells);
    if (!layer.instanced || wanted.empty()) continue;
    for (ScatterCellResult& r : build_instanced_cells(wanted, env, i, pool))
      t.instanced_cells[CellKey{i, r.x, r.z}] =
          make_instanced_batch(*templates[i], std::move(r.instances), layer.fade);
    instanced_changed = true;
  }

  // Equal distances keep rule order, then scan order, which makes the placing order repeatable.
  std::stable_sort(entity_cells.begin(), entity_cells.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.distance, b.distance) < 0;
  });
  const size_t threads = static_cast<size_t>(std::max(pool.threads(), 1));
  size_t next = 0;
  uint32_t placed = 0;
  while (next < entity_cells.size()) {
    size_t count = 1;
    // The first cell goes alone and before the budget check: each pass makes progress, and its
    // count gives the first average for sizing batches.
    if (next > 0) {
      if (deadline && ms_since(deadline->first) >= deadline->second) break;
      // Average entities per finished cell, rounded up and at least 1. After one cell with 100
      // entities, (512 - 100) / 100 allows 4 more cells, or fewer with fewer threads. The
      // subtraction cannot wrap, since the loop ends once 512 are placed.
      const uint32_t per = std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t{placed} + next - 1) / next));
      count = std::clamp<size_t>((kScatterEntitiesPerTick - placed) / per, 1, threads);
      count = std::min(count, entity_cells.size() - next);
    }
    const std::vector<ScatterCellRequest> batch(entity_cells.begin() + static_cast<std::ptrdiff_t>(next),
                                                entity_cells.begin() + static_cast<std::ptrdiff_t>(next + count));
    for (const ScatterCellResult& r : build_scatter_cells(batch, env, pool)) {
      const EntityRecord& tmpl = *templates[r.rule];
      std::vector<EntityId> ids;
      ids.reserve(r.instances.size());
      for (const ScatterInstance& i : r.instances)
        ids.push_back(add_scatter_copy(t, e, tmpl, i.rotation, {i.x, i.y, i.z}, i.scale));
      placed += static_cast<uint32_t>(ids.size());
      // A cell that got no entities is stored as well, or it would be requested again on later
      // passes.
      t.scatter_cells[CellKey{r.rule, r.x, r.z}] = std::move(ids);
    }
    next += count;
    // Checked only after a whole batch, so a tick may pass the limit: 500 placed and a cell of 100
    // more make 600.
    if (placed >= kScatterEntitiesPerTick) break;
  }
  // Cells are left over, so the next tick must run the pass again even if the camera rests;
  // finished cells are held and are not built twice.
  if (next < entity_cells.size()) t.scatter_cell.reset();
  if (instanced_changed) rebuild_instanced_batches(t);
}

// Works like the scatter pass but places all wanted cells in one call, with no budget or entity
// limit.
void stream_points(Terrain& t, Engine& e, const TerrainDesc& desc, Vec3 camera) {
  if (t.point_sets.empty()) return;
  const std::array<int32_t, 2> cell = camera_cell(camera.x, camera.z);
  if (t.points_cell == cell) return;
  t.points_cell = cell;

  auto far = [&](const CellKey& k) {
    return k.index >= desc.points.size() ||
           !(cell_centre_distance(k.x, k.z, camera.x, camera.z) <= cell_drop_distance(desc.points[k.index].radius));
  };
  drop_entity_cells(t, e, t.point_cells, far);

  for (size_t i = 0; i < t.point_sets.size() && i < desc.points.size(); ++i) {
    const PointsLayer& set = *t.point_sets[i];
    const PointsDesc& entry = desc.points[i];
    std::vector<std::optional<EntityRecord>> templates(set.species.size());
    for (size_t s = 0; s < set.species.size(); ++s) {
      const std::string& name = set.species[s];
      const auto found = entry.species.find(name);
      if (found == entry.species.end()) {
        const std::string text = "terrain points[" + std::to_string(i) + "] (" + entry.file + "): species " +
                                 name + " has no entity in species";
        if (!t.report_once(i, text)) t.messages.push_back(text);
        // The template stays empty, so only this species' points are left out and the others are
        // still placed.
        continue;
      }
      Result<EntityRecord> made = EntityRecord::from_desc(found->second, e.asset_names);
      if (!made) {
        const std::string text =
            "terrain points[" + std::to_string(i) + "] species " + name + ": " + made.error().message;
        if (!t.report_once(i, text)) t.messages.push_back(text);
        continue;
      }
      templates[s] = std::move(*made);
    }
    std::vector<ScatterCellRequest> wanted;
    scatter_candidates(i, entry.radius, cell, camera,
                       [&](const CellKey& k) {
                         // Cells without points are refused here, which also ensures that the
                         // lookup with at() below finds its cell.
                         return t.point_cells.contains(k) || !set.cells.contains(PointCell{k.x, k.z});
                       },
                       wanted);
    for (const ScatterCellRequest& c : wanted) {
      std::vector<EntityId> ids;
      for (uint32_t index : set.cells.at(PointCell{c.x, c.z})) {
        const PointInstance& p = set.instances[index];
        if (p.species >= templates.size() || !templates[p.species]) continue;
        // A turn about the y axis, stored as x, y, z, w from half the angle; yaw 0 gives 0, 0, 0,
        // 1, no turn.
        const Quat yaw{0, std::sin(p.yaw / 2), 0, std::cos(p.yaw / 2)};
        // A point at height 10 with base 2 and sink 0.5 stands at 11.5.
        ids.push_back(add_scatter_copy(t, e, *templates[p.species], yaw, {p.x, p.y + desc.base - entry.sink, p.z},
                                       p.scale));
      }
      t.point_cells[CellKey{i, c.x, c.z}] = std::move(ids);
    }
  }
}

void run_parking_pass(Terrain& t, Engine& e, float tick_seconds) {
  if (!t.streaming_radius) return;
  // The floor of a millisecond lets the timer run down even when the tick length is zero or
  // negative.
  t.stream_timer -= std::max(tick_seconds, 0.001f);
  if (t.stream_timer > 0) return;
  t.stream_timer = 0.25f;
  // One work record is shared by all steps of the pass, so they draw on the same budget.
  StreamWork work{Clock::now(), 0, t.stream_budget};
  uint32_t deferred = 0;
  const Vec3 camera = e.camera.position;
  // The step does its work inside the predicate, and an entity whose step returns false leaves the
  // parked list.
  std::erase_if(t.parked, [&](StreamedEntity& s) {
    return !s.step(e.entities, camera.x, camera.z, *t.streaming_radius, work, deferred);
  });
  uint32_t in = 0;
  for (const StreamedEntity& s : t.parked) in += s.released ? 1 : 0;
  t.status.streamed_in = in;
  t.status.streamed_out = static_cast<uint32_t>(t.parked.size()) - in;
  t.status.stream_pending = deferred;
  // With the timer at zero, the next unpaused tick goes below it and takes up the deferred moves.
  if (deferred > 0) t.stream_timer = 0;
}

}  // namespace hv::engine
