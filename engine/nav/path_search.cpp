// Path search over the navigation grid: snapping a point to the nearest
// walkable surface, A* over grid nodes with integer keys and fixed tie
// rules (equal inputs give equal paths), and greedy string pulling that
// walks straight lines over the grid to drop needless corners.

#include <algorithm>
#include <array>
#include <bit>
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

// Every tile a search reaches gets a page of slots, one per cell and layer,
// holding the record index of that node: a neighbour's record is found by
// plain indexing instead of a table probe. A slot counts only when the
// record it names points back to it, so slots are never cleared between
// searches; a small table finds a tile's page when a search crosses tiles.
class SearchPages {
 public:
  struct Page {
    const NavCell* cells = nullptr;
    int32_t x0 = 0, z0 = 0;  // the tile's first cell
  };
  std::vector<Page> pages;
  std::vector<uint32_t> slots;  // page p's slots start at p << page_bits
  uint32_t page_bits = 0;

  void reset(int32_t tile_cells) {
    tc_ = tile_cells;
    page_bits = 2;
    while ((uint32_t{1} << page_bits) < static_cast<uint32_t>(tc_ * tc_ * 4)) ++page_bits;
    pages.clear();
    has_last_ = false;
    if (++stamp_ == 0) {  // wrapped: clear for real once
      for (Entry& e : index_) e.stamp = 0;
      stamp_ = 1;
    }
    if (index_.empty()) index_.resize(64);
  }
  // The page of tile (tx, tz), built by the grid when missing; an error
  // when the grid has to queue it.
  NavResult<uint32_t> page_of(NavGrid& grid, const NavProbe& probe, int32_t tx, int32_t tz) {
    const uint64_t k = (uint64_t{static_cast<uint32_t>(tx)} << 32) | static_cast<uint32_t>(tz);
    if (has_last_ && k == last_key_) return last_page_;
    Entry* e = find(k);
    if (e->stamp != stamp_) {
      if (!grid.ensure_tile(probe, tx, tz)) return nav_fail(NavError::building(grid.queued_count()));
      const auto page = static_cast<uint32_t>(pages.size());
      const NavGrid::Tile& tile = *grid.find_tile(tx, tz);
      // The search goes on to read most of a tile it enters: asking for all
      // of its cells now lets their loads overlap instead of waiting on
      // them one neighbour at a time.
      const auto* bytes = reinterpret_cast<const char*>(tile.data());
      for (size_t at = 0; at < tile.size() * sizeof(NavCell); at += 64) __builtin_prefetch(bytes + at);
      pages.push_back({tile.data(), tx * tc_, tz * tc_});
      const size_t need = size_t{page + 1} << page_bits;
      if (slots.size() < need) slots.resize(std::max(need, slots.size() * 2));
      *e = Entry{k, page, stamp_};
      if (pages.size() * 2 > index_.size()) grow();
      e = find(k);
    }
    has_last_ = true;
    last_key_ = k;
    last_page_ = e->page;
    return e->page;
  }

 private:
  struct Entry {
    uint64_t key = 0;
    uint32_t page = 0;
    uint32_t stamp = 0;
  };
  Entry* find(uint64_t k) {
    const size_t mask = index_.size() - 1;
    for (size_t i = static_cast<size_t>((k * 0x9E3779B97F4A7C15ull) >> 40) & mask;; i = (i + 1) & mask) {
      Entry& e = index_[i];
      if (e.stamp != stamp_ || e.key == k) return &e;
    }
  }
  void grow() {
    std::vector<Entry> old = std::move(index_);
    index_.assign(old.size() * 2, Entry{});
    for (const Entry& e : old)
      if (e.stamp == stamp_) *find(e.key) = e;
  }

  std::vector<Entry> index_;
  uint32_t stamp_ = 0;
  int32_t tc_ = 16;
  bool has_last_ = false;
  uint64_t last_key_ = 0;
  uint32_t last_page_ = 0;
};

namespace {

constexpr float kDiagonal = 1.4142135f;

float octile(const NavGrid& grid, int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
  const float dx = std::fabs(static_cast<float>(int64_t{x1} - x2));
  const float dz = std::fabs(static_cast<float>(int64_t{z1} - z2));
  return (std::min(dx, dz) * 0.41421354f + std::max(dx, dz)) * grid.settings().cell_size;
}

// Thousandths of a metre, halves away from zero, saturated, NaN as 0.
inline int64_t search_key(float v) {
  const double x = double{v} * 1000.0;
  // The common case first: a non-negative cost, where the floor of
  // x + 0.5 is its truncation.
  if (x >= 0 && x < 9.2e18) {
    const double y = x + 0.5;
    if (y < 9.2233720368547758e18) return static_cast<int64_t>(y);
  }
  if (std::isnan(x)) return 0;
  // Halves away from zero.
  const double r = x < 0 ? -std::floor(0.5 - x) : std::floor(x + 0.5);
  if (r >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// The node records of one search, in the order they were made.
struct NodeRecord {
  float g = 0;
  uint32_t parent = 0;  // record index; kNoParent for the start
  int32_t x = 0, z = 0;
  uint32_t slot = 0;  // the record's slot in the pages; kNoSlot until known
  uint8_t layer = 0;
  bool closed = false;
};
constexpr uint32_t kNoParent = ~uint32_t{0};
constexpr uint32_t kNoSlot = ~uint32_t{0};

// The key and the cost as one number that orders as the queue pops (the
// key with its sign bit flipped, then the cost's float bits inverted:
// costs are never negative, so their bits order like the numbers, and the
// larger cost goes first), the node as one number in x, z, layer order,
// and the record: comparing two entries reads nothing else.
struct OpenEntry {
  uint64_t key = 0;
  uint32_t g_rank = 0;
  uint32_t record = 0;
  uint64_t node = 0;
};

uint32_t float_bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

OpenEntry open_entry(int64_t key, float g, uint32_t record, int32_t x, int32_t z, uint8_t layer) {
  constexpr int64_t kOffset = int64_t{1} << 25;  // cells lie within +-2^24
  const uint64_t node = (static_cast<uint64_t>(int64_t{x} + kOffset) << 29) |
                        (static_cast<uint64_t>(int64_t{z} + kOffset) << 2) | layer;
  return {static_cast<uint64_t>(key) ^ (uint64_t{1} << 63), ~float_bits(g), record, node};
}

// True when `a` pops after `b`: the smaller key first, then the larger g,
// then the smaller x, z, layer.
struct PopsLater {
  bool operator()(const OpenEntry& a, const OpenEntry& b) const {
    // The compiler's 128-bit integer: one compare of both keys.
    __extension__ using Wide = unsigned __int128;
    const auto ra = (static_cast<Wide>(a.key) << 32) | a.g_rank;
    const auto rb = (static_cast<Wide>(b.key) << 32) | b.g_rank;
    if (ra != rb) [[likely]]
      return ra > rb;
    return a.node > b.node;
  }
};

// A 4-ary heap: half the depth of a binary heap, and the four children of
// a node share a cache line.
void heap_push(std::vector<OpenEntry>& items, OpenEntry e, const PopsLater& order) {
  size_t i = items.size();
  items.push_back(e);
  while (i > 0) {
    const size_t parent = (i - 1) / 4;
    if (!order(items[parent], e)) break;
    items[i] = items[parent];
    i = parent;
  }
  items[i] = e;
}

OpenEntry heap_pop(std::vector<OpenEntry>& items, const PopsLater& order) {
  const OpenEntry top = items.front();
  const OpenEntry last = items.back();
  items.pop_back();
  const size_t n = items.size();
  if (n == 0) return top;
  size_t i = 0;
  for (;;) {
    const size_t first = 4 * i + 1;
    if (first >= n) break;
    size_t best = first;
    const size_t end = std::min(first + 4, n);
    for (size_t c = first + 1; c < end; ++c) {
      if (order(items[best], items[c])) best = c;
    }
    if (!order(last, items[best])) break;
    items[i] = items[best];
    i = best;
  }
  items[i] = last;
  return top;
}

// The open entries of a search, popped in PopsLater's order. Keys are
// whole millimetres of estimated length and grow slowly as a search goes
// on, so the entries of a window of keys sit in one heap per key, found
// through a bitmap; only the rare keys outside the window (far ahead, or a
// hair behind from rounding) go to a heap of their own.
class OpenQueue {
 public:
  static constexpr size_t kWindow = 4096;

  void reset(uint64_t base) {
    for (size_t w = 0; w < bits_.size(); ++w) {
      for (uint64_t word = bits_[w]; word != 0; word &= word - 1) buckets_[w * 64 + std::countr_zero(word)].clear();
      bits_[w] = 0;
    }
    if (buckets_.empty()) buckets_.resize(kWindow);
    far_.clear();
    base_ = base;
    cursor_ = 0;
    in_window_ = 0;
    has_next_ = false;
  }
  bool empty() const { return !has_next_ && in_window_ == 0 && far_.empty(); }
  // The entry that pops first is held aside: searching straight ahead, the
  // node just reached is most often the next one taken, and then it never
  // enters a heap at all.
  void push(OpenEntry e) {
    if (!has_next_) {
      next_ = e;
      has_next_ = true;
    } else if (order_(next_, e)) {
      store(next_);
      next_ = e;
    } else {
      store(e);
    }
  }
  OpenEntry pop() {
    if (has_next_) {
      const OpenEntry* stored = peek();
      if (!stored || order_(*stored, next_)) {
        has_next_ = false;
        return next_;
      }
    }
    return take();
  }

 private:
  void store(OpenEntry e) {
    if (e.key >= base_ && e.key - base_ < kWindow) {
      const size_t b = e.key - base_;
      heap_push(buckets_[b], e, order_);
      bits_[b / 64] |= uint64_t{1} << (b % 64);
      cursor_ = std::min(cursor_, b);
      ++in_window_;
    } else {
      heap_push(far_, e, order_);
    }
  }
  // Brings the window to the nearest far key when it ran empty.
  void refill() {
    if (in_window_ != 0 || far_.empty()) return;
    base_ = far_.front().key;
    cursor_ = 0;
    while (!far_.empty() && far_.front().key - base_ < kWindow) store(heap_pop(far_, order_));
  }
  size_t first_bucket() {
    size_t w = cursor_ / 64;
    uint64_t word = bits_[w] & (~uint64_t{0} << (cursor_ % 64));
    while (word == 0) word = bits_[++w];
    cursor_ = w * 64 + static_cast<size_t>(std::countr_zero(word));
    return cursor_;
  }
  // The stored entry that pops first, or none.
  const OpenEntry* peek() {
    refill();
    if (!far_.empty() && (in_window_ == 0 || far_.front().key < base_)) return &far_.front();
    if (in_window_ == 0) return nullptr;
    return &buckets_[first_bucket()].front();
  }
  OpenEntry take() {
    refill();
    if (!far_.empty() && far_.front().key < base_) return heap_pop(far_, order_);
    const size_t b = first_bucket();
    std::vector<OpenEntry>& bucket = buckets_[b];
    const OpenEntry e = heap_pop(bucket, order_);
    if (bucket.empty()) bits_[b / 64] &= ~(uint64_t{1} << (b % 64));
    --in_window_;
    return e;
  }

  std::vector<std::vector<OpenEntry>> buckets_;
  std::array<uint64_t, kWindow / 64> bits_{};
  std::vector<OpenEntry> far_;
  PopsLater order_;
  uint64_t base_ = 0;
  size_t cursor_ = 0;
  size_t in_window_ = 0;
  OpenEntry next_;
  bool has_next_ = false;
};

struct SearchScratch {
  SearchPages pages;
  std::vector<NodeRecord> records;
  OpenQueue open;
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
  const auto tc = static_cast<int32_t>(settings_.tile_cells);
  SearchScratch& st = scratch();
  SearchPages& pages = st.pages;
  pages.reset(tc);
  std::vector<NodeRecord>& records = st.records;
  records.clear();

  const auto h = [&](int32_t x, int32_t z) { return octile(*this, x, z, goal.x, goal.z); };
  // The record of the node in `slot`, made (cost unknown, no parent) when new.
  const auto record_at = [&](uint32_t slot, int32_t x, int32_t z, uint8_t layer) {
    const uint32_t r = pages.slots[slot];
    if (r < records.size() && records[r].slot == slot) return r;
    const auto made = static_cast<uint32_t>(records.size());
    records.push_back({std::numeric_limits<float>::infinity(), kNoParent, x, z, slot, layer, false});
    pages.slots[slot] = made;
    return made;
  };
  // The start's slot is taken when it is expanded: a search that starts on
  // its goal reads no tile.
  records.push_back({0, kNoParent, start.x, start.z, kNoSlot, start.layer, false});
  const uint32_t first = 0;
  OpenQueue& open = st.open;
  const OpenEntry first_entry = open_entry(search_key(h(start.x, start.z)), 0, first, start.x, start.z, start.layer);
  open.reset(first_entry.key);
  open.push(first_entry);
  uint32_t best = first;
  float best_h = h(start.x, start.z);
  NodeChain out;
  std::optional<uint32_t> reached;

  // The 3 x 3 block around a node: each cell and the first slot of its layers.
  const NavCell* block[3][3];
  uint32_t base[3][3];
  const auto locate = [&](int32_t x, int32_t z, const NavCell*& cell, uint32_t& slot) -> NavResult<void> {
    NavResult<uint32_t> page = pages.page_of(*this, probe, tile_of(x), tile_of(z));
    if (!page) return nav_fail(page.error());
    const SearchPages::Page& p = pages.pages[*page];
    const auto local = static_cast<uint32_t>((x - p.x0) + tc * (z - p.z0));
    cell = p.cells + local;
    slot = (*page << pages.page_bits) + local * 4;
    return {};
  };
  for (;;) {
    if (open.empty()) {
      out.partial = true;
      break;
    }
    const uint32_t current = open.pop().record;
    if (records[current].closed) continue;
    records[current].closed = true;
    const NodeRecord node = records[current];
    if (node.x == goal.x && node.z == goal.z && node.layer == goal.layer) {
      reached = current;
      break;
    }
    if (out.expanded >= settings_.node_cap) {
      out.partial = true;
      out.capped = true;
      break;
    }
    const float node_h = h(node.x, node.z);
    if (node_h < best_h) {
      best = current;
      best_h = node_h;
    }
    ++out.expanded;

    uint32_t own_slot = node.slot;
    if (own_slot == kNoSlot) {
      const NavCell* cell = nullptr;
      if (NavResult<void> r = locate(node.x, node.z, cell, own_slot); !r) return nav_fail(r.error());
      own_slot += node.layer;
      records[current].slot = own_slot;
      pages.slots[own_slot] = current;
    }
    const SearchPages::Page& own_page = pages.pages[own_slot >> pages.page_bits];
    const int32_t lx = node.x - own_page.x0, lz = node.z - own_page.z0;
    if (lx > 0 && lx < tc - 1 && lz > 0 && lz < tc - 1) {
      // Inside the tile: the block and its slots by fixed offsets.
      const uint32_t own_base = own_slot - node.layer;
      const NavCell* centre = own_page.cells + (lx + tc * lz);
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          const int32_t offset = (a - 1) + tc * (b - 1);
          block[a][b] = centre + offset;
          base[a][b] = static_cast<uint32_t>(static_cast<int32_t>(own_base) + offset * 4);
        }
      }
    } else {
      // On a tile border: each cell through its own tile, in the same order
      // as ever, so a search that must wait for tiles queues the same ones.
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          NavResult<void> r = locate(node.x + a - 1, node.z + b - 1, block[a][b], base[a][b]);
          if (!r) return nav_fail(r.error());
        }
      }
    }
    const NavCell& here = *block[1][1];
    const float g = node.g;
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
      if (mask == 0) continue;
      const int32_t nx = node.x + dx, nz = node.z + dz;
      const float nh = h(nx, nz);
      for (uint8_t k = 0; k < next.count; ++k) {
        if (!((mask >> k) & 1)) continue;
        const float cost = g + L + 0.5f * std::fabs(next.heights[k] - h0);
        const uint32_t r = record_at(base[dx + 1][dz + 1] + k, nx, nz, k);  // may move the records
        NodeRecord& rec = records[r];
        if (rec.closed) continue;
        if (cost < rec.g) {
          rec.g = cost;
          rec.parent = current;
          open.push(open_entry(search_key(cost + nh), cost, r, nx, nz, k));
        }
      }
    }
  }

  // Back from the goal, or from the node that came nearest it.
  for (uint32_t r = reached.value_or(best); r != kNoParent; r = records[r].parent) {
    out.nodes.push_back(NavNode{records[r].x, records[r].z, records[r].layer});
  }
  std::reverse(out.nodes.begin(), out.nodes.end());
  return out;
}

NavResult<bool> NavGrid::walk_line(TileCursor& cursor, NavNode start, Vec3 a, Vec3 b) {
  const float cs = settings_.cell_size;
  const float tolerance = std::max(cs, settings_.max_step);
  const float dist = length(b - a);
  const double steps_f = std::ceil(double{dist} / (0.5 * double{cs}));
  const uint64_t n = steps_f >= 1 && std::isfinite(steps_f) ? static_cast<uint64_t>(steps_f) : 1;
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
  // One cursor for every line, so the tiles along the path are found once.
  TileCursor cursor(*this, probe);
  size_t i = 0;
  const size_t last = points.size() - 1;
  while (i < last) {
    size_t answer = last;
    if (i + 1 < last) {
      size_t good = i + 1;
      for (size_t a = 2;; a *= 2) {
        const size_t j = std::min(i + a, last);
        NavResult<bool> ok = walk_line(cursor, nodes[i], points[i], points[j]);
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
          NavResult<bool> seen = walk_line(cursor, nodes[i], points[i], points[mid]);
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
