// Path search over the navigation grid: snapping a point to the nearest
// walkable surface, A* over grid nodes with integer keys and fixed tie
// rules (equal inputs give equal paths), and greedy string pulling that
// walks straight lines over the grid to drop needless corners.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/nav/nav_grid.h"

namespace hv::engine {

// Reads cells through the grid with the last tile kept at hand, so a search
// pays one map probe per tile change instead of one per cell. Tiles are only
// added while a search runs, never removed or replaced, so the kept tile
// stays valid.
class TileCursor {
 public:
  TileCursor(NavGrid& grid, const NavProbe& probe)
      : grid_(grid), probe_(probe), tc_(static_cast<int32_t>(grid.settings().tile_cells)) {}

  NavResult<const NavCell*> get(int32_t x, int32_t z) {
    if (!(tile_ && x >= x0_ && x < x0_ + tc_ && z >= z0_ && z < z0_ + tc_)) {
      const int32_t tx = grid_.tile_of(x), tz = grid_.tile_of(z);
      if (!grid_.ensure_tile(probe_, tx, tz)) return nav_fail(NavError::building(grid_.queue_.size()));
      tile_ = grid_.find_tile(tx, tz);
      x0_ = tx * tc_;
      z0_ = tz * tc_;
    }
    return &(*tile_)[static_cast<size_t>((x - x0_) + tc_ * (z - z0_))];
  }
  // True when the cell and its eight neighbours lie in the kept tile.
  bool inner(int32_t x, int32_t z) const {
    return tile_ && x > x0_ && x < x0_ + tc_ - 1 && z > z0_ && z < z0_ + tc_ - 1;
  }
  const NavCell& at(int32_t x, int32_t z) const {
    return (*tile_)[static_cast<size_t>((x - x0_) + tc_ * (z - z0_))];
  }
  int32_t tile_x0() const { return x0_; }

 private:
  NavGrid& grid_;
  const NavProbe& probe_;
  int32_t tc_;
  const NavGrid::Tile* tile_ = nullptr;
  int32_t x0_ = 0, z0_ = 0;
};

namespace {

constexpr float kDiagonal = 1.4142135f;

float octile(const NavGrid& grid, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  const float dx = std::fabs(static_cast<float>(int64_t{x1} - x2));
  const float dz = std::fabs(static_cast<float>(int64_t{z1} - z2));
  return (std::min(dx, dz) * 0.41421354f + std::max(dx, dz)) * grid.settings().cell_size;
}

// Thousandths of a metre, halves away from zero, saturated, NaN as 0.
int64_t search_key(float v) {
  const double x = double{v} * 1000.0;
  if (std::isnan(x)) return 0;
  const double r = std::round(x);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

uint64_t pack(NavNode n) {
  constexpr int64_t kOffset = int64_t{1} << 25;
  return (static_cast<uint64_t>(int64_t{n.x} + kOffset) << 29) | (static_cast<uint64_t>(int64_t{n.z} + kOffset) << 2) |
         n.layer;
}

NavNode unpack(uint64_t k) {
  constexpr int64_t kOffset = int64_t{1} << 25;
  NavNode n;
  n.layer = static_cast<uint8_t>(k & 3);
  n.z = static_cast<int32_t>(static_cast<int64_t>((k >> 2) & ((uint64_t{1} << 27) - 1)) - kOffset);
  n.x = static_cast<int32_t>(static_cast<int64_t>(k >> 29) - kOffset);
  return n;
}

// The node records of one search in an open-addressed table; a stamp per
// slot empties the table between searches without touching every slot.
struct NodeRecord {
  uint64_t key = 0;
  uint64_t parent = 0;  // packed node; kNoParent for the start
  float g = 0;
  uint32_t stamp = 0;
  bool closed = false;
};
constexpr uint64_t kNoParent = ~uint64_t{0};

class NodeTable {
 public:
  void reset() {
    if (++stamp_ == 0) {  // wrapped: clear for real once
      for (NodeRecord& r : slots_) r.stamp = 0;
      stamp_ = 1;
    }
    count_ = 0;
    if (slots_.empty()) slots_.resize(1 << 14);
  }
  NodeRecord& get(uint64_t key) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    NodeRecord* r = probe(key);
    if (r->stamp != stamp_) {
      *r = NodeRecord{key, kNoParent, std::numeric_limits<float>::infinity(), stamp_, false};
      ++count_;
    }
    return *r;
  }
  NodeRecord* find(uint64_t key) {
    NodeRecord* r = probe(key);
    return r->stamp == stamp_ ? r : nullptr;
  }

 private:
  static uint64_t mix(uint64_t k) {
    k ^= k >> 31;
    k *= 0x7fb5d329728ea185ull;
    k ^= k >> 27;
    k *= 0x81dadef4bc2dd44dull;
    return k ^ (k >> 33);
  }
  NodeRecord* probe(uint64_t key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = mix(key) & mask;; i = (i + 1) & mask) {
      NodeRecord& r = slots_[i];
      if (r.stamp != stamp_ || r.key == key) return &r;
    }
  }
  void grow() {
    std::vector<NodeRecord> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, NodeRecord{});
    const uint32_t live = stamp_;
    stamp_ = 1;
    count_ = 0;
    for (const NodeRecord& r : old) {
      if (r.stamp != live) continue;
      NodeRecord* to = probe(r.key);
      *to = r;
      to->stamp = stamp_;
      ++count_;
    }
  }

  std::vector<NodeRecord> slots_;
  size_t count_ = 0;
  uint32_t stamp_ = 0;
};

struct OpenEntry {
  int64_t key = 0;
  float g = 0;
  NavNode node;
};

// std::push_heap keeps the greatest on top: "greater" here means popped
// first: the smaller key, then the larger g, then the smaller x, z, layer.
bool pops_later(const OpenEntry& a, const OpenEntry& b) {
  if (a.key != b.key) return a.key > b.key;
  if (a.g != b.g) return a.g < b.g;
  if (a.node.x != b.node.x) return a.node.x > b.node.x;
  if (a.node.z != b.node.z) return a.node.z > b.node.z;
  return a.node.layer > b.node.layer;
}

struct SearchScratch {
  NodeTable records;
  std::vector<OpenEntry> open;
};

SearchScratch& scratch() {
  thread_local SearchScratch s;
  return s;
}

constexpr int kDirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

}  // namespace

NavResult<std::optional<NavNode>> NavGrid::nearest_walkable(const NavProbe& probe, Vec3 point, float radius) {
  const float cs = settings_.cell_size;
  const int32_t cx = cell_of(point.x), cz = cell_of(point.z);
  const int64_t n = std::max<int64_t>(saturating_floor_i32(std::ceil(double{radius / cs})), 0);
  TileCursor cursor(*this, probe);
  std::optional<NavNode> best;
  float best_score = 0;
  for (int64_t i = -n; i <= n; ++i) {
    for (int64_t j = -n; j <= n; ++j) {
      const auto x = static_cast<int32_t>(std::clamp<int64_t>(cx + i, INT32_MIN, INT32_MAX));
      const auto z = static_cast<int32_t>(std::clamp<int64_t>(cz + j, INT32_MIN, INT32_MAX));
      NavResult<const NavCell*> c = cursor.get(x, z);
      if (!c) return nav_fail(c.error());
      if ((*c)->count == 0) continue;
      const float centre_x = (static_cast<float>(cx + i) + 0.5f) * cs;
      const float centre_z = (static_cast<float>(cz + j) + 0.5f) * cs;
      const float ax = std::max(std::fabs(point.x - centre_x) - cs / 2, 0.0f);
      const float az = std::max(std::fabs(point.z - centre_z) - cs / 2, 0.0f);
      const float tie = std::sqrt((point.x - centre_x) * (point.x - centre_x) +
                                  (point.z - centre_z) * (point.z - centre_z)) * 0.0001f;
      const float own = (i == 0 && j == 0) ? -0.001f : 0.0f;
      for (uint8_t k = 0; k < (*c)->count; ++k) {
        const float dy = (*c)->heights[k] - point.y;
        const float score = std::sqrt(dy * dy + ax * ax + az * az) + tie + own;
        if (!(score <= radius + 0.01f)) continue;
        if (!best || score < best_score) {
          best = NavNode{x, z, k};
          best_score = score;
        }
      }
    }
  }
  return best;
}

NavResult<NodeChain> NavGrid::astar(const NavProbe& probe, NavNode start, NavNode goal) {
  const float cs = settings_.cell_size;
  SearchScratch& st = scratch();
  st.records.reset();
  st.open.clear();
  TileCursor cursor(*this, probe);

  const auto h = [&](NavNode n) { return octile(*this, n.x, n.z, goal.x, goal.z); };
  {
    NodeRecord& r = st.records.get(pack(start));
    r.g = 0;
  }
  st.open.push_back({search_key(h(start)), 0, start});
  NavNode best = start;
  float best_h = h(start);
  NodeChain out;
  bool reached = false;

  const NavCell* block[3][3];
  for (;;) {
    if (st.open.empty()) {
      out.partial = true;
      break;
    }
    std::pop_heap(st.open.begin(), st.open.end(), pops_later);
    const OpenEntry entry = st.open.back();
    st.open.pop_back();
    const NavNode node = entry.node;
    NodeRecord* rec = st.records.find(pack(node));
    if (!rec || rec->closed) continue;
    rec->closed = true;
    const float g = rec->g;
    if (node == goal) {
      reached = true;
      break;
    }
    if (out.expanded >= settings_.node_cap) {
      out.partial = true;
      out.capped = true;
      break;
    }
    const float node_h = h(node);
    if (node_h < best_h) {
      best = node;
      best_h = node_h;
    }
    ++out.expanded;

    // The 3 x 3 block around the node.
    NavResult<const NavCell*> own = cursor.get(node.x, node.z);
    if (!own) return nav_fail(own.error());
    if (cursor.inner(node.x, node.z)) {
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) block[a][b] = &cursor.at(node.x + a - 1, node.z + b - 1);
    } else {
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          NavResult<const NavCell*> c = cursor.get(node.x + a - 1, node.z + b - 1);
          if (!c) return nav_fail(c.error());
          block[a][b] = *c;
        }
      }
    }
    const NavCell& here = *block[1][1];
    const float h0 = here.heights[node.layer];
    const bool s0 = here.sloped(node.layer);
    uint8_t side_mask[3][3] = {};
    for (const auto& dir : kDirs) {
      const int dx = dir[0], dz = dir[1];
      const bool diagonal = dx != 0 && dz != 0;
      if (diagonal && (side_mask[dx + 1][1] == 0 || side_mask[1][dz + 1] == 0)) continue;
      const float L = diagonal ? cs * kDiagonal : cs;
      const NavCell& next = *block[dx + 1][dz + 1];
      uint8_t mask = 0;
      for (uint8_t k = 0; k < next.count; ++k) {
        if (step_allowed(h0, s0, next.heights[k], next.sloped(k), L)) mask |= uint8_t(1u << k);
      }
      if (!diagonal) side_mask[dx + 1][dz + 1] = mask;
      for (uint8_t k = 0; k < next.count; ++k) {
        if (!((mask >> k) & 1)) continue;
        const NavNode nb{node.x + dx, node.z + dz, k};
        const float cost = g + L + 0.5f * std::fabs(next.heights[k] - h0);
        NodeRecord& r = st.records.get(pack(nb));
        if (r.closed) continue;
        if (cost < r.g) {
          r.g = cost;
          r.parent = pack(node);
          st.open.push_back({search_key(cost + h(nb)), cost, nb});
          std::push_heap(st.open.begin(), st.open.end(), pops_later);
        }
      }
    }
  }

  // Back from the goal, or from the node that came nearest it.
  uint64_t k = pack(reached ? goal : best);
  for (;;) {
    out.nodes.push_back(unpack(k));
    const NodeRecord* r = st.records.find(k);
    if (!r || r->parent == kNoParent) break;
    k = r->parent;
  }
  std::reverse(out.nodes.begin(), out.nodes.end());
  return out;
}

NavResult<bool> NavGrid::line_walkable(const NavProbe& probe, NavNode start, Vec3 a, Vec3 b) {
  const float cs = settings_.cell_size;
  const float tolerance = std::max(cs, settings_.max_step);
  const float dist = length(b - a);
  const double steps_f = std::ceil(double{dist} / (0.5 * double{cs}));
  const uint64_t n = steps_f >= 1 && std::isfinite(steps_f) ? static_cast<uint64_t>(steps_f) : 1;
  TileCursor cursor(*this, probe);
  NavNode cur = start;
  // The layers of `to` an agent on `from` may step to.
  const auto reach = [&](NavNode from, int dx, int dz, const NavCell*& target) -> NavResult<uint8_t> {
    NavResult<const NavCell*> own = cursor.get(from.x, from.z);
    if (!own) return nav_fail(own.error());
    const NavCell* here = *own;
    NavResult<const NavCell*> next = cursor.get(from.x + dx, from.z + dz);
    if (!next) return nav_fail(next.error());
    target = *next;
    if (from.layer >= here->count) return uint8_t{0};
    const float h0 = here->heights[from.layer];
    const float L = std::sqrt(static_cast<float>(dx * dx + dz * dz)) * cs;
    uint8_t mask = 0;
    for (uint8_t k = 0; k < target->count; ++k) {
      if (step_allowed(h0, here->sloped(from.layer), target->heights[k], target->sloped(k), L)) {
        mask |= uint8_t(1u << k);
      }
    }
    return mask;
  };
  for (uint64_t s = 1; s <= n; ++s) {
    const float t = static_cast<float>(s) / static_cast<float>(n);
    const Vec3 p = b * t + a * (1 - t);
    const int32_t x = cell_of(p.x), z = cell_of(p.z);
    if (x == cur.x && z == cur.z) continue;
    const int64_t dx = int64_t{x} - cur.x, dz = int64_t{z} - cur.z;
    if (dx > 1 || dx < -1 || dz > 1 || dz < -1) return false;
    const NavCell* target = nullptr;
    if (dx != 0 && dz != 0) {
      NavResult<uint8_t> side_x = reach(cur, static_cast<int>(dx), 0, target);
      if (!side_x) return nav_fail(side_x.error());
      NavResult<uint8_t> side_z = reach(cur, 0, static_cast<int>(dz), target);
      if (!side_z) return nav_fail(side_z.error());
      if (*side_x == 0 || *side_z == 0) return false;
    }
    NavResult<uint8_t> mask = reach(cur, static_cast<int>(dx), static_cast<int>(dz), target);
    if (!mask) return nav_fail(mask.error());
    if (*mask == 0) return false;
    const float line_y = a.y * (1 - t) + b.y * t;
    uint8_t chosen = 0;
    float chosen_diff = std::numeric_limits<float>::infinity();
    for (uint8_t k = 0; k < target->count; ++k) {
      if (!((*mask >> k) & 1)) continue;
      const float diff = std::fabs(target->heights[k] - line_y);
      if (diff < chosen_diff) {
        chosen = k;
        chosen_diff = diff;
      }
    }
    if (!(chosen_diff <= tolerance)) return false;
    cur = NavNode{x, z, chosen};
  }
  return true;
}

NavResult<std::vector<Vec3>> NavGrid::smooth_path(const NavProbe& probe, std::span<const NavNode> nodes,
                                                  std::span<const Vec3> points) {
  std::vector<Vec3> out;
  if (points.size() <= 2) return std::vector<Vec3>(points.begin(), points.end());
  out.push_back(points[0]);
  size_t i = 0;
  const size_t last = points.size() - 1;
  while (i < last) {
    size_t answer = last;
    if (i + 1 < last) {
      size_t good = i + 1;
      for (size_t a = 2;; a *= 2) {
        const size_t j = std::min(i + a, last);
        NavResult<bool> ok = line_walkable(probe, nodes[i], points[i], points[j]);
        if (!ok) return nav_fail(ok.error());
        if (*ok) {
          if (i + a >= last) {
            answer = j;
            break;
          }
          good = j;
          continue;
        }
        size_t lo = good, hi = j;
        while (hi - lo >= 2) {
          const size_t mid = lo + (hi - lo) / 2;
          NavResult<bool> seen = line_walkable(probe, nodes[i], points[i], points[mid]);
          if (!seen) return nav_fail(seen.error());
          (*seen ? lo : hi) = mid;
        }
        answer = lo;
        break;
      }
    }
    out.push_back(points[answer]);
    i = answer;
  }
  return out;
}

NavResult<NavPath> NavGrid::find_path(const NavProbe& probe, Vec3 from, Vec3 to) {
  const float radius = settings_.snap_radius;
  NavResult<std::optional<NavNode>> start = nearest_walkable(probe, from, radius);
  if (!start) return nav_fail(start.error());
  if (!*start) return nav_fail(NavError::no_walkable(from, radius));
  NavResult<std::optional<NavNode>> goal = nearest_walkable(probe, to, radius);
  if (!goal) return nav_fail(goal.error());
  if (!*goal) return nav_fail(NavError::no_walkable(to, radius));

  NavResult<NodeChain> chain = astar(probe, **start, **goal);
  if (!chain) return nav_fail(chain.error());
  const float cs = settings_.cell_size;
  std::vector<Vec3> points;
  points.reserve(chain->nodes.size());
  for (const NavNode& n : chain->nodes) {
    points.push_back({(static_cast<float>(n.x) + 0.5f) * cs, cell_center(n), (static_cast<float>(n.z) + 0.5f) * cs});
  }
  NavResult<std::vector<Vec3>> smooth = smooth_path(probe, chain->nodes, points);
  if (!smooth) return nav_fail(smooth.error());

  NavPath path;
  path.points = std::move(*smooth);
  path.expanded = chain->expanded;
  path.partial = chain->partial;
  path.capped = chain->capped;
  if (!path.points.empty()) {
    if (cell_of(from.x) == (*start)->x && cell_of(from.z) == (*start)->z) {
      path.points.front().x = from.x;
      path.points.front().z = from.z;
    }
    if (!path.partial && cell_of(to.x) == (*goal)->x && cell_of(to.z) == (*goal)->z) {
      path.points.back().x = to.x;
      path.points.back().z = to.z;
    }
  }
  return path;
}

}  // namespace hv::engine
