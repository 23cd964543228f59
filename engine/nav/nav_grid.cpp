/*
 * Keeps the set of built tiles current and answers walkability from it. Queries that take a probe
 * reach a tile through cell and ensure_tile, which build a missing one while the tick's budget
 * lasts and otherwise queue its key and answer Building. The const queries read what is already
 * built. build_tiles closes the tick: it spends the rest of the budget on the queue and restarts
 * the build clock. Dropped tiles are logged under a rising stamp, which path_is_stale compares
 * with the stamp of an agent's plan.
 */
#include "engine/nav/nav_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "json/text/numbers.h"

namespace hv::engine {
namespace {

json::Value height_json(float h) { return std::isfinite(h) ? json::Value(h) : json::Value(); }

}  // namespace

NavGrid::NavGrid(NavSettings settings)
    : settings_(settings), slope_tan_(std::tan(settings.max_slope * static_cast<float>(M_PI) / 180.0f)) {}

// The remainder takes the sign of the cell, so negative cells are shifted up to match tile_of.
// With 32 cells to a tile, x = -1 gives -1, then 31: the last column of tile -1. Cells along x lie
// next to each other.
size_t NavGrid::local_index(int32_t x, int32_t z) const {
  const auto tc = static_cast<int32_t>(settings_.tile_cells);
  int32_t lx = x % tc;
  int32_t lz = z % tc;
  if (lx < 0) lx += tc;
  if (lz < 0) lz += tc;
  return static_cast<size_t>(lx + tc * lz);
}

// The pointer survives the building of other tiles, but not the dropping of this one.
const NavGrid::Tile* NavGrid::find_tile(int32_t tx, int32_t tz) const {
  const auto it = tiles_.find(key(tx, tz));
  return it == tiles_.end() ? nullptr : &it->second;
}

// Null means the tile is not built; a built cell without ground is a cell with count 0.
const NavCell* NavGrid::cell_if_built(int32_t x, int32_t z) const {
  const Tile* tile = find_tile(tile_of(x), tile_of(z));
  return tile ? &(*tile)[local_index(x, z)] : nullptr;
}

// At a 20 ms tick the cap is 5 ms: a setting of 8 becomes 5, a setting of 3 stays 3.
float NavGrid::build_budget_now() const {
  float budget = settings_.build_budget_ms;
  if (tick_period_ms && *tick_period_ms / 4 < budget) budget = *tick_period_ms / 4;
  return budget;
}

float NavGrid::plan_budget_now() const {
  float budget = settings_.plan_budget_ms;
  if (tick_period_ms && *tick_period_ms / 4 < budget) budget = *tick_period_ms / 4;
  return budget;
}

void NavGrid::set_settings(const NavSettings& settings) {
  if (settings == settings_) return;
  settings_ = settings;
  // step_allowed reads this tangent, so it has to follow max_slope.
  slope_tan_ = std::tan(settings.max_slope * static_cast<float>(M_PI) / 180.0f);
  clear_tiles();
}

void NavGrid::log_change(float min_x, float min_z, float max_x, float max_z) {
  // Stamps rise by one per record, which lets path_is_stale notice a gap. For a plan made at stamp
  // 5, a log starting at 7 has lost record 6, so the path counts as stale.
  ++change_stamp_;
  changes_.push_back({change_stamp_, min_x, min_z, max_x, max_z});
  while (changes_.size() > kChangeLogLimit) changes_.pop_front();
}

void NavGrid::clear_tiles() {
  dropped += tiles_.size();
  tiles_.clear();
  queue_.clear();
  queued_.clear();
  // The record spans the whole plane, so any unfinished path planned earlier overlaps it.
  log_change(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
}

void NavGrid::invalidate(std::span<const Aabb> boxes, bool everything) {
  if (everything) {
    clear_tiles();
    return;
  }
  const float r = settings_.agent_radius;
  const float cs = settings_.cell_size;
  // A radius of 0.4 and cells of 0.25 give 0.4 + 0.25 * (2 + 1) = 1.15 m on each side.
  const float pad = r + cs * (std::ceil(r / cs) + 1);
  const float t = static_cast<float>(settings_.tile_cells) * cs;
  for (const Aabb& box : boxes) {
    const float min_x = box.min.x - pad, min_z = box.min.z - pad;
    const float max_x = box.max.x + pad, max_z = box.max.z + pad;
    const int32_t tx0 = saturating_floor_i32(double{min_x / t}), tx1 = saturating_floor_i32(double{max_x / t});
    const int32_t tz0 = saturating_floor_i32(double{min_z / t}), tz1 = saturating_floor_i32(double{max_z / t});
    uint64_t removed = 0;
    // Counted in 64 bits, since a saturated range can hold 2^32 tiles. An inside-out box may wrap
    // to a huge span here, but the test below catches it before the spans are used.
    const auto span_x = static_cast<uint64_t>(int64_t{tx1} - tx0 + 1);
    const auto span_z = static_cast<uint64_t>(int64_t{tz1} - tz0 + 1);
    if (tx1 < tx0 || tz1 < tz0) {
      // An empty rectangle (a box given inside out) touches no tile.
    } else if (span_x > tiles_.size() || span_z > tiles_.size() || span_x * span_z > tiles_.size()) {
      // A rectangle wider than the built set: look at the built tiles
      // instead of every tile position under it, so a huge box costs no more
      // than the tiles that exist.
      for (auto it = tiles_.begin(); it != tiles_.end();) {
        // Undoes key(): the high half is tx, the low half tz, and the casts bring negative values
        // back.
        const auto tx = static_cast<int32_t>(static_cast<uint32_t>(it->first >> 32));
        const auto tz = static_cast<int32_t>(static_cast<uint32_t>(it->first));
        if (tx >= tx0 && tx <= tx1 && tz >= tz0 && tz <= tz1) {
          it = tiles_.erase(it);
          ++removed;
        } else {
          ++it;
        }
      }
    } else {
      // A 64-bit counter can step past INT32_MAX, where a saturated tx1 may lie.
      for (int64_t tx = tx0; tx <= tx1; ++tx) {
        for (int64_t tz = tz0; tz <= tz1; ++tz) {
          removed += tiles_.erase(key(static_cast<int32_t>(tx), static_cast<int32_t>(tz)));
        }
      }
    }
    dropped += removed;
    // Ground without built tiles leaves no record, so it makes no path stale and uses up none of
    // the log.
    if (removed > 0) log_change(min_x, min_z, max_x, max_z);
  }
}

bool NavGrid::ensure_tile(const NavProbe& probe, int32_t tx, int32_t tz) {
  if (tiles_.contains(key(tx, tz))) return true;
  // The budget is tested before a build, not during it, so the last tile started may run over.
  // queued_ keeps a tile asked for repeatedly from entering the queue twice.
  if (!build_now && !(build_ms_now < build_budget_now())) {
    if (queued_.insert(key(tx, tz)).second) queue_.push_back(key(tx, tz));
    return false;
  }
  build_tile(probe, tx, tz);
  return true;
}

void NavGrid::build_tiles(const NavProbe& probe) {
  if (build_ms_now < build_budget_now()) {
    while (!queue_.empty()) {
      const uint64_t k = queue_.front();
      queue_.pop_front();
      queued_.erase(k);
      // A query may have built the tile since it was queued.
      if (!tiles_.contains(k)) {
        build_tile(probe, static_cast<int32_t>(static_cast<uint32_t>(k >> 32)),
                   static_cast<int32_t>(static_cast<uint32_t>(k)));
      }
      if (!(build_ms_now < build_budget_now())) break;
    }
  }
  last_tick_ms = build_ms_now;
  plans_last_tick = plans_now;
  plan_ms_last_tick = plan_ms_now;
  // Builds by queries after this point count against the next round's budget.
  build_ms_now = 0;
}

NavResult<NavCell> NavGrid::cell(const NavProbe& probe, int32_t x, int32_t z) {
  const int32_t tx = tile_of(x), tz = tile_of(z);
  // The missing tile is already in the queue, so the count is at least 1.
  if (!ensure_tile(probe, tx, tz)) return nav_fail(NavError::building(queue_.size()));
  return (*find_tile(tx, tz))[local_index(x, z)];
}

namespace {

// The layer nearest `y` within the tolerance, the higher one on a tie.
std::optional<float> nearest_layer(const NavCell& c, float y, float tolerance) {
  std::optional<float> best;
  float best_diff = 0;
  for (uint8_t k = 0; k < c.count; ++k) {
    const float diff = std::fabs(c.heights[k] - y);
    // Written as a negation so that a NaN difference is rejected too.
    if (!(diff <= tolerance)) continue;
    // Layers come highest first, so the strict comparison keeps the higher on a tie: for y = 2,
    // layers at 3 and 1 give 3.
    if (!best || diff < best_diff) {
      best = c.heights[k];
      best_diff = diff;
    }
  }
  return best;
}

}  // namespace

NavResult<std::optional<float>> NavGrid::is_walkable(const NavProbe& probe, Vec3 point) {
  NavResult<NavCell> c = cell(probe, cell_of(point.x), cell_of(point.z));
  if (!c) return nav_fail(c.error());
  // An agent 1.8 m tall with a 0.4 m step gets a tolerance of 0.9 m. An empty answer means no
  // layer is that near; an error means the tile is not built.
  return nearest_layer(*c, point.y, std::max(settings_.agent_height / 2, settings_.max_step));
}

NavResult<std::optional<float>> NavGrid::agent_ground(Vec3 point) const {
  const NavCell* c = cell_if_built(cell_of(point.x), cell_of(point.z));
  if (!c) return nav_fail(NavError::building(0));
  return nearest_layer(*c, point.y, std::max(settings_.agent_height / 2, settings_.max_step));
}

float NavGrid::cell_center(NavNode node) const {
  const NavCell* c = cell_if_built(node.x, node.z);
  // 0 is also a possible height, so a caller must know that the node still exists.
  if (!c || node.layer >= c->count) return 0;
  return c->heights[node.layer];
}

bool NavGrid::path_is_stale(const NavAgent& agent, float gx, float gz) const {
  if (agent.waypoint >= agent.path.size() || agent.needs_replan) return true;
  const float dx = gx - agent.planned_goal.x, dz = gz - agent.planned_goal.z;
  // The goal may drift 1 m on the ground plane before a new search; its height is not compared.
  if (std::sqrt(dx * dx + dz * dz) > 1.0f) return true;
  if (agent.plan_stamp >= change_stamp_) return false;
  float min_x = FLT_MAX, min_z = FLT_MAX, max_x = -FLT_MAX, max_z = -FLT_MAX;
  // The bounds cover the waypoints still ahead, so changes behind the agent do not count, while
  // one inside the box but off the path does.
  for (size_t i = agent.waypoint; i < agent.path.size(); ++i) {
    min_x = std::min(min_x, agent.path[i].x);
    max_x = std::max(max_x, agent.path[i].x);
    min_z = std::min(min_z, agent.path[i].z);
    max_z = std::max(max_z, agent.path[i].z);
  }
  if (changes_.empty()) return false;
  // Older records were dropped, so a change that touched the path may be gone.
  if (changes_.front().stamp > agent.plan_stamp + 1) return true;
  for (const GridChange& c : changes_) {
    if (c.stamp <= agent.plan_stamp) continue;
    if (c.min_x <= max_x && c.max_x >= min_x && c.min_z <= max_z && c.max_z >= min_z) return true;
  }
  return false;
}

Result<json::Value> NavGrid::region_cells(const NavProbe& probe, float min_x, float min_z, float max_x, float max_z,
                                          uint64_t limit) {
  const int32_t x0 = cell_of(min_x), z0 = cell_of(min_z);
  const int32_t x1 = cell_of(max_x), z1 = cell_of(max_z);
  // An inverted range counts as 0 cells and yields an empty list. cell_of limits coordinates to
  // 2^24 either way, so the product fits in 64 bits.
  const int64_t wide = std::max<int64_t>(int64_t{x1} - x0 + 1, 0);
  const int64_t deep = std::max<int64_t>(int64_t{z1} - z0 + 1, 0);
  const uint64_t count = static_cast<uint64_t>(wide) * static_cast<uint64_t>(deep);
  if (count > kRegionCellLimit) {
    char side[64];
    // 500 by 500 cells is exactly the limit; with 0.25 m cells the message says 125 m.
    std::snprintf(side, sizeof side, "%.0f", double{settings_.cell_size * 500});
    return fail("region covers " + std::to_string(count) + " cells; at most " + std::to_string(kRegionCellLimit) +
                " (about " + side + " by " + side + " m)");
  }
  json::Value cells = json::Value::array();
  bool missing = false;
  bool full = false;
  for (int64_t x = x0; x <= x1 && !full; ++x) {
    for (int64_t z = z0; z <= z1; ++z) {
      NavResult<NavCell> c = cell(probe, static_cast<int32_t>(x), static_cast<int32_t>(z));
      if (!c) {
        missing = true;
        // Going on lets the remaining missing tiles be queued by the same call.
        continue;
      }
      if (c->count == 0) continue;
      if (cells.size() >= limit) {
        full = true;
        break;
      }
      json::Value heights = json::Value::array();
      for (uint8_t k = 0; k < c->count; ++k) heights.push_back(height_json(c->heights[k]));
      cells.push_back(json::Value::array({json::Value(x), json::Value(z), std::move(heights)}));
    }
  }
  json::Value out = json::Value::object();
  out.set("cell_size", json::Value(settings_.cell_size));
  // Read before the list is moved away.
  const bool truncated = cells.size() >= limit;
  out.set("cells", std::move(cells));
  out.set("truncated", truncated);
  out.set("missing_tiles", missing);
  return out;
}

}  // namespace hv::engine
