#pragma once
// The navigation grid: square cells of `cell_size` on the ground plane,
// grouped into tiles of `tile_cells` squared cells, each cell keeping up to
// four walkable surfaces stacked above each other (highest first). Nothing
// is authored: a tile is built when a query first needs it, by probing the
// physics world straight down in every cell column, within a per-tick time
// budget; the rest wait in a queue. Changed static geometry drops the tiles
// under it and leaves a record in a short change log, so agents can tell
// whether their path crossed changed ground.
//
// The grid also keeps the navigation agents, their round-robin counter and
// the planning figures of the tick. The simulation thread owns it; while
// agents are stepped on the worker pool only the const queries run.

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/scalar.h"
#include "engine/math/vec.h"
#include "engine/nav/nav_agent.h"
#include "engine/nav/nav_error.h"
#include "engine/nav/nav_settings.h"
#include "engine/physics/physics_world.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class TileCursor;

// One cell of a tile: its walkable layers, highest first.
struct NavCell {
  std::array<float, 4> heights{};
  uint8_t count = 0;       // 0: nothing walkable here
  uint8_t slope_bits = 0;  // bit k: layer k lies on a sloped surface
  bool sloped(uint8_t layer) const { return (slope_bits >> layer) & 1; }
};

// A walkable layer of one cell.
struct NavNode {
  int32_t x = 0, z = 0;
  uint8_t layer = 0;
  bool operator==(const NavNode&) const = default;
};

struct GridChange {
  uint64_t stamp = 0;
  float min_x = 0, min_z = 0, max_x = 0, max_z = 0;
};

// What tile building reads of the world. The caller makes one from the
// physics world for each call that can build a tile; the grid never keeps it.
class NavProbe {
 public:
  struct DownHit {
    float height = 0;
    float normal_y = 1;
    bool started_inside = false;  // the ray began inside a shape or under the ground
  };
  virtual ~NavProbe() = default;
  // The first fixed surface or terrain below (x, y, z) within max_distance.
  virtual std::optional<DownHit> ray_down(float x, float y, float z, float max_distance) const = 0;
  // True when a vertical capsule there meets no fixed, non-sensor collider.
  virtual bool clearance_free(Vec3 centre, float radius, float half_length) const = 0;
};

// The answer of a path search.
struct NavPath {
  std::vector<Vec3> points;
  uint32_t expanded = 0;
  bool partial = false;  // ends short of the goal
  bool capped = false;   // the search stopped at node_cap expansions
};

// A chain of nodes from A* before it becomes points.
struct NodeChain {
  std::vector<NavNode> nodes;
  uint32_t expanded = 0;
  bool partial = false;
  bool capped = false;
};

inline constexpr size_t kChangeLogLimit = 64;
inline constexpr uint64_t kRegionCellLimit = 250000;

class NavGrid {
 public:
  explicit NavGrid(NavSettings settings = {});

  const NavSettings& settings() const { return settings_; }
  // New settings drop every tile; equal ones keep them.
  void set_settings(const NavSettings& settings);
  void clear_tiles();
  // Drops the tiles under changed static geometry (each box grown by the
  // agent radius and a cell margin), or all of them.
  void invalidate(std::span<const Aabb> boxes, bool everything);

  // True when the tile is there afterwards, false when it was queued.
  bool ensure_tile(const NavProbe& probe, int32_t tx, int32_t tz);
  void build_tile(const NavProbe& probe, int32_t tx, int32_t tz);
  // The per-tick driver: builds queued tiles with what is left of the
  // budget, then rolls the tick's figures over.
  void build_tiles(const NavProbe& probe);

  NavResult<NavCell> cell(const NavProbe& probe, int32_t x, int32_t z);
  // The height of the layer nearest the point within the step tolerance.
  NavResult<std::optional<float>> is_walkable(const NavProbe& probe, Vec3 point);
  // The node's layer height, or 0 when its tile is not built; never builds.
  float cell_center(NavNode node) const;
  Result<json::Value> region_cells(const NavProbe& probe, float min_x, float min_z, float max_x, float max_z,
                                   uint64_t limit);

  // Read-only queries for the agents' step, safe while other threads read.
  // A missing tile answers Building with a count of 0 and is not queued.
  NavResult<std::optional<float>> agent_ground(Vec3 point) const;
  bool path_is_stale(const NavAgent& agent, float goal_x, float goal_z) const;

  // Path search and snapping (path_search.cpp).
  NavResult<NavPath> find_path(const NavProbe& probe, Vec3 from, Vec3 to);
  NavResult<std::optional<NavNode>> nearest_walkable(const NavProbe& probe, Vec3 point, float radius);
  NavResult<NodeChain> astar(const NavProbe& probe, NavNode start, NavNode goal);
  NavResult<std::vector<Vec3>> smooth_path(const NavProbe& probe, std::span<const NavNode> nodes,
                                           std::span<const Vec3> points);

  // The cell a world point falls in (clamped to +-2^24) and a cell's tile.
  // Inline: path search and smoothing call them for every step.
  int32_t cell_of(float v) const {
    constexpr int32_t kCellLimit = 1 << 24;
    const int32_t c = saturating_floor_i32(double{v / settings_.cell_size});
    return c < -kCellLimit ? -kCellLimit : (c > kCellLimit ? kCellLimit : c);
  }
  int32_t tile_of(int32_t cell) const {
    const auto tc = static_cast<int32_t>(settings_.tile_cells);
    int32_t q = cell / tc;
    if (cell % tc != 0 && cell < 0) --q;
    return q;
  }
  // The step rule between surfaces L metres apart on the ground plane: a
  // rise up to max_step, a fall down to max_drop, and between two sloped
  // surfaces as much as the steepest slope climbs over L (5% spare).
  bool step_allowed(float from_height, bool from_sloped, float to_height, bool to_sloped, float distance) const {
    const float allowance = from_sloped && to_sloped ? slope_tan_ * distance * 1.05f : 0.0f;
    const float d = to_height - from_height;
    if (d >= 0) return d <= (settings_.max_step > allowance ? settings_.max_step : allowance);
    if (d < 0) return -d <= (settings_.max_drop > allowance ? settings_.max_drop : allowance);
    return false;  // not a number
  }

  // The budgets of this tick: the settings', each lowered to a quarter of
  // the tick period when one is known and that is smaller.
  float build_budget_now() const;
  float plan_budget_now() const;
  bool plan_budget_spent() const { return plans_now > 0 && !(plan_ms_now < plan_budget_now()); }

  size_t tile_count() const { return tiles_.size(); }
  size_t queued_count() const { return queue_.size(); }
  bool has_tile(int32_t tx, int32_t tz) const { return tiles_.contains(key(tx, tz)); }
  const std::deque<GridChange>& changes() const { return changes_; }
  uint64_t change_stamp() const { return change_stamp_; }

  // While set, missing tiles are built at once whatever the budget says.
  bool build_now = false;
  // Cells and paths are drawn over the world (the nav command's debug).
  bool debug_draw = false;
  // Real milliseconds between ticks, when the simulation knows them.
  std::optional<float> tick_period_ms;

  // Figures for the nav command.
  uint64_t built = 0;
  uint64_t dropped = 0;
  double build_ms = 0;
  float build_ms_now = 0;
  float last_tick_ms = 0;
  uint32_t plans_now = 0;
  float plan_ms_now = 0;
  uint32_t plans_last_tick = 0;
  float plan_ms_last_tick = 0;

  // The agents, by entity id, and the tick counter that picks who goes first.
  std::map<EntityId, NavAgent> agents;
  uint64_t turn = 0;

 private:
  using Tile = std::vector<NavCell>;
  static uint64_t key(int32_t tx, int32_t tz) {
    return (uint64_t{static_cast<uint32_t>(tx)} << 32) | static_cast<uint32_t>(tz);
  }
  size_t local_index(int32_t x, int32_t z) const;
  const Tile* find_tile(int32_t tx, int32_t tz) const;
  void log_change(float min_x, float min_z, float max_x, float max_z);
  const NavCell* cell_if_built(int32_t x, int32_t z) const;
  NavResult<bool> walk_line(TileCursor& cursor, NavNode start, Vec3 a, Vec3 b);

  NavSettings settings_;
  float slope_tan_ = 1;  // tan(max_slope)
  std::unordered_map<uint64_t, Tile> tiles_;
  std::deque<uint64_t> queue_;
  std::unordered_set<uint64_t> queued_;
  std::deque<GridChange> changes_;
  uint64_t change_stamp_ = 0;

  friend class TileCursor;
  friend class SearchPages;
};

}  // namespace hv::engine
