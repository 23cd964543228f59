// Path search over the navigation grid: snapping a point to the nearest
// walkable surface, A* over grid nodes with integer keys and fixed tie
// rules (equal inputs give equal paths), and greedy string pulling that
// walks straight lines over the grid to drop needless corners.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/nav/nav_grid.h"

namespace hv::engine {

// Reads cells through the grid with the last few tiles kept at hand, so a
// search pays one map probe per new tile instead of one per cell, also when
// it works along a tile border. Tiles are only added while a search runs,
// never removed or replaced, so the kept tiles stay valid.
class TileCursor {
 public:
  TileCursor(NavGrid& grid, const NavProbe& probe)
      : grid_(grid), probe_(probe), tc_(static_cast<int32_t>(grid.settings().tile_cells)) {}

  NavResult<const NavCell*> get(int32_t x, int32_t z) {
    if (!holds(current_, x, z)) {
      bool found = false;
      for (const Kept& k : kept_) {
        if (holds(k, x, z)) {
          current_ = k;
          found = true;
          break;
        }
      }
      if (!found) {
        const int32_t tx = grid_.tile_of(x), tz = grid_.tile_of(z);
        if (!grid_.ensure_tile(probe_, tx, tz)) return nav_fail(NavError::building(grid_.queue_.size()));
        current_ = {grid_.find_tile(tx, tz), tx * tc_, tz * tc_};
        kept_[next_++ % kept_.size()] = current_;
      }
    }
    return &at(x, z);
  }
  // True when the cell and its eight neighbours lie in the current tile.
  bool inner(int32_t x, int32_t z) const {
    return current_.tile && x > current_.x0 && x < current_.x0 + tc_ - 1 && z > current_.z0 &&
           z < current_.z0 + tc_ - 1;
  }
  const NavCell& at(int32_t x, int32_t z) const {
    return (*current_.tile)[static_cast<size_t>((x - current_.x0) + tc_ * (z - current_.z0))];
  }

 private:
  struct Kept {
    const NavGrid::Tile* tile = nullptr;
    int32_t x0 = 0, z0 = 0;
  };
  bool holds(const Kept& k, int32_t x, int32_t z) const {
    return k.tile && x >= k.x0 && x < k.x0 + tc_ && z >= k.z0 && z < k.z0 + tc_;
  }

  NavGrid& grid_;
  const NavProbe& probe_;
  int32_t tc_;
  Kept current_;
  std::array<Kept, 4> kept_{};
  size_t next_ = 0;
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
  // Halves away from zero.
  const double r = x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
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

// The node records of one search, in the order they were made, with an
// open-addressed table from node to record; a stamp per slot empties the
// table between searches without touching every slot.
struct NodeRecord {
  uint64_t key = 0;  // the packed node
  float g = 0;
  uint32_t parent = 0;  // record index; kNoParent for the start
  bool closed = false;
};
constexpr uint32_t kNoParent = ~uint32_t{0};

class NodeTable {
 public:
  std::vector<NodeRecord> records;

  void reset() {
    if (++stamp_ == 0) {  // wrapped: clear for real once
      for (Slot& slot : slots_) slot.stamp = 0;
      stamp_ = 1;
    }
    records.clear();
    if (slots_.empty()) resize(16);
  }
  // The record of the node, made (cost unknown, no parent) when it is new.
  uint32_t get(uint64_t key) {
    if ((records.size() + 1) * 2 > slots_.size()) grow();
    Slot* slot = probe(key);
    if (slot->stamp != stamp_) {
      *slot = Slot{key, static_cast<uint32_t>(records.size()), stamp_};
      records.push_back({key, std::numeric_limits<float>::infinity(), kNoParent, false});
    }
    return slot->index;
  }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t index = 0;
    uint32_t stamp = 0;
  };
  // Neighbouring cells land in neighbouring slots: the low bits of x and z
  // side by side, the layer below them. A search keeps to a small area at a
  // time, so its slots stay in few cache lines.
  size_t home(uint64_t key) const {
    const uint64_t layer = key & 3;
    const uint64_t z = (key >> 2) & side_mask_;
    const uint64_t x = (key >> 29) & side_mask_;
    return static_cast<size_t>((((z << side_bits_) | x) << 2) | layer);
  }
  Slot* probe(uint64_t key) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.stamp != stamp_ || slot.key == key) return &slot;
    }
  }
  void resize(uint32_t bits) {  // 2^bits slots, an even number of bits
    side_bits_ = (bits - 2) / 2;
    side_mask_ = (uint64_t{1} << side_bits_) - 1;
    slots_.assign(size_t{1} << bits, Slot{});
    stamp_ = 1;
  }
  void grow() {
    uint32_t bits = 2;
    while ((size_t{1} << bits) < slots_.size() * 4) bits += 2;
    resize(bits);
    for (uint32_t i = 0; i < records.size(); ++i) *probe(records[i].key) = Slot{records[i].key, i, stamp_};
  }

  std::vector<Slot> slots_;
  uint32_t stamp_ = 0;
  uint32_t side_bits_ = 7;
  uint64_t side_mask_ = 127;
};

// 16 bytes: the key, the cost as its float bits (costs are never negative,
// so the bits order like the numbers) and the record.
struct OpenEntry {
  int64_t key = 0;
  uint32_t g_bits = 0;
  uint32_t record = 0;
};

uint32_t float_bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// std::push_heap keeps the greatest on top: "greater" here means popped
// first: the smaller key, then the larger g, then the smaller x, z, layer
// (the packed node orders the same way).
struct PopsLater {
  const std::vector<NodeRecord>* records;
  bool operator()(const OpenEntry& a, const OpenEntry& b) const {
    if (a.key != b.key) return a.key > b.key;
    if (a.g_bits != b.g_bits) return a.g_bits < b.g_bits;
    return (*records)[a.record].key > (*records)[b.record].key;
  }
};

// A 4-ary heap over the open entries: half the depth of a binary heap,
// and the four children of a node share a cache line.
class OpenQueue {
 public:
  explicit OpenQueue(std::vector<OpenEntry>& items, PopsLater order) : items_(items), order_(order) {}
  bool empty() const { return items_.empty(); }
  void push(OpenEntry e) {
    size_t i = items_.size();
    items_.push_back(e);
    while (i > 0) {
      const size_t parent = (i - 1) / 4;
      if (!order_(items_[parent], e)) break;
      items_[i] = items_[parent];
      i = parent;
    }
    items_[i] = e;
  }
  OpenEntry pop() {
    const OpenEntry top = items_.front();
    const OpenEntry last = items_.back();
    items_.pop_back();
    const size_t n = items_.size();
    if (n == 0) return top;
    size_t i = 0;
    for (;;) {
      const size_t first = 4 * i + 1;
      if (first >= n) break;
      size_t best = first;
      const size_t end = std::min(first + 4, n);
      for (size_t c = first + 1; c < end; ++c) {
        if (order_(items_[best], items_[c])) best = c;
      }
      if (!order_(last, items_[best])) break;
      items_[i] = items_[best];
      i = best;
    }
    items_[i] = last;
    return top;
  }

 private:
  std::vector<OpenEntry>& items_;
  PopsLater order_;
};

struct SearchScratch {
  NodeTable table;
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
  st.table.reset();
  st.open.clear();
  std::vector<NodeRecord>& records = st.table.records;
  const PopsLater order{&records};
  TileCursor cursor(*this, probe);

  const auto h = [&](NavNode n) { return octile(*this, n.x, n.z, goal.x, goal.z); };
  const uint32_t first = st.table.get(pack(start));
  records[first].g = 0;
  OpenQueue open(st.open, order);
  open.push({search_key(h(start)), float_bits(0), first});
  uint32_t best = first;
  float best_h = h(start);
  NodeChain out;
  std::optional<uint32_t> reached;

  const NavCell* block[3][3];
  for (;;) {
    if (open.empty()) {
      out.partial = true;
      break;
    }
    const uint32_t current = open.pop().record;
    if (records[current].closed) continue;
    records[current].closed = true;
    const float g = records[current].g;
    const NavNode node = unpack(records[current].key);
    if (node == goal) {
      reached = current;
      break;
    }
    if (out.expanded >= settings_.node_cap) {
      out.partial = true;
      out.capped = true;
      break;
    }
    const float node_h = h(node);
    if (node_h < best_h) {
      best = current;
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
        const uint32_t r = st.table.get(pack(nb));  // may move the records
        NodeRecord& rec = records[r];
        if (rec.closed) continue;
        if (cost < rec.g) {
          rec.g = cost;
          rec.parent = current;
          open.push({search_key(cost + h(nb)), float_bits(cost), r});
        }
      }
    }
  }

  // Back from the goal, or from the node that came nearest it.
  for (uint32_t r = reached.value_or(best); r != kNoParent; r = records[r].parent) {
    out.nodes.push_back(unpack(records[r].key));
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
