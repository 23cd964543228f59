#pragma once
// The inner loops of the frame's culling steps, an entity at a time
// (cull_steps.cpp) and, on processors with AVX2, eight at a time
// (cull_steps_avx2.cpp); both decide alike, term for term. Used by
// frame_cull.cpp only.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "engine/math/vec.h"
#include "engine/world/id_index.h"
#include "render/cull/frame_cull.h"

namespace hv::render::cull {

inline float distance_between(engine::Vec3 a, engine::Vec3 b) { return engine::length(a - b); }

inline float squared_distance(engine::Vec3 a, engine::Vec3 b) {
  const engine::Vec3 d = a - b;
  return engine::dot(d, d);
}

inline bool is_lit(const InstanceLight& light) { return light.kind != engine::kNoLight && light.intensity > 0; }

// The frustum's first four planes side by side, so that one sphere meets
// them in a single row of vector operations without a branch; each lane
// adds its terms in the order the one-plane test does, so it decides alike.
struct CullPlanes {
  bool any = false;
  std::array<float, 4> a{}, b{}, c{}, d{};
  std::array<float, 4> last{};

  explicit CullPlanes(const std::optional<Frustum>& frustum);
  bool pass(engine::Vec3 centre, float radius) const;
};

// The shadow lights in a coarse grid over x and z: for each column along x
// and each row along z, the lights whose box reaches into it, as bits of a
// 64-bit set (there are at most kMaxShadowLights). An entity's box meets a
// light's box only where both the columns and the rows its box covers hold
// the light, so most entities find an empty set at the cost of two lookups,
// and the rest test only the lights their set names.
static_assert(kMaxShadowLights <= 64, "one bit per shadow light");
inline constexpr int kLightCells = 64;

struct LightGrid {
  // The lights' x, y, z and range.
  std::array<float, kMaxShadowLights> x{}, y{}, z{}, range{};
  // Lights whose box the grid cannot hold (a centre or range not finite or
  // too large to add to): tested for every entity that may be shadowed.
  std::uint64_t everywhere = 0;
  std::uint64_t all = 0;
  std::array<std::uint64_t, kLightCells> columns{}, rows{};
  float x_low = 0, x_high = -1, x_cells_per_metre = 0;
  float z_low = 0, z_high = -1, z_cells_per_metre = 0;

  // Beyond this a coordinate or range is not put into cells: adding two
  // such values could overflow.
  static constexpr float kLargest = 1e18f;

  static bool fits(float v) { return std::fabs(v) <= kLargest; }

  static int cell(float v, float low, float per_metre) {
    // Never decreasing with v, so that overlapping spans share a cell; a
    // value that is not a number lands in the first.
    const float t = (v - low) * per_metre;
    return t >= 1 ? (t < float(kLightCells - 1) ? static_cast<int>(t) : kLightCells - 1) : 0;
  }

  void build(std::span<const ShadowLight> lights);

  // The lights an entity's sphere may touch: a superset of those it does.
  std::uint64_t candidates(engine::Vec3 centre, float radius) const;

  // The exact test: the sphere reaches one of the lights' spheres, the
  // distance between the centres at most the range and radius together.
  // Distances, not their squares: a square rounds differently at the very
  // edge, and for far-off spheres both squares overflow to infinity.
  bool touches(std::uint64_t lights, engine::Vec3 centre, float radius) const {
    for (; lights != 0; lights &= lights - 1) {
      const int k = std::countr_zero(lights);
      const float touch = range[k] + radius;
      const float dx = centre.x - x[k], dy = centre.y - y[k], dz = centre.z - z[k];
      const float squared = (dx * dx + dy * dy) + dz * dz;
      // Beyond 1.8e19 m the square overflows: measured in doubles there.
      const float distance = squared <= std::numeric_limits<float>::max()
                                 ? std::sqrt(squared)
                                 : static_cast<float>(std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz));
      if (distance <= touch) return true;
    }
    return false;
  }
};

// The entities a local light could still make casters: shown, and not
// shadowed by the sun. Each piece keeps its own from its first entity's
// place on, field by field, so that eight are read in one load each.
struct CasterCandidates {
  std::vector<std::uint32_t> entity;
  std::vector<float> x, y, z, radius;

  void resize(std::size_t n) {
    entity.resize(n);
    x.resize(n);
    y.resize(n);
    z.resize(n);
    radius.resize(n);
  }
};

// What the flags of every entity of a frame are tested against, and where
// one piece of the entities puts what it finds. The view's values are held
// here, where the compiler can keep them in registers.
struct PieceClassify {
  CullPlanes planes;
  std::span<const InstanceLight> instance_lights;  // the frame's, named by the instances
  engine::Vec3 camera;
  const float* radii;
  std::size_t mesh_count;
  float shadow_reach;
  bool sun_shadows;
  bool gi_on;
  bool local_shadows;  // the view has local shadow views: lights and candidates are kept

  CullResult* results;  // by entity
  CasterCandidates* candidates;
  std::uint32_t first_candidate;  // the piece's place in the candidate lists
  std::uint32_t candidate_count = 0;
  LineVector<ShadowLight>* lights;   // the piece's shadow lights in view, in entity order
  LineVector<std::uint32_t>* lit;    // the piece's entities with a light that is on

  PieceClassify(const CullView& v, std::span<const InstanceLight> frame_lights, CullResult* results_out,
                CasterCandidates* candidates_out, std::uint32_t first, LineVector<ShadowLight>* lights_out,
                LineVector<std::uint32_t>* lit_out);

  // Bits 3 and 4 of an entity with a light that is on, which is listed (and
  // kept as a shadow light when it casts shadows and is in view).
  unsigned light_flags(const FrameInstance& e, const InstanceLight& light, std::uint32_t index) const;

  // One entity: its result with every flag but a local light's shadow, and
  // its place among the candidates when it is one.
  void classify(const FrameInstance& e, std::uint32_t index);

  void add_candidate(std::uint32_t index, engine::Vec3 at, float radius) {
    const std::size_t k = std::size_t{first_candidate} + candidate_count++;
    candidates->entity[k] = index;
    candidates->x[k] = at.x;
    candidates->y[k] = at.y;
    candidates->z[k] = at.z;
    candidates->radius[k] = radius;
  }
};

// Whether this processor runs the AVX2 forms.
bool has_avx2();

// Entities [first, end) of `entities` eight at a time, as
// PieceClassify::classify() one after the other, as far as whole eights
// go; gives the first entity not done. Needs AVX2.
std::uint32_t classify_run(PieceClassify& piece, const FrameInstance* entities, std::uint32_t first,
                           std::uint32_t end);

// The candidates [first, first + count) that touch a light of the grid:
// their entities, in order, from `casters` on; gives how many. (Listed, not
// marked in their results: the counting reads the results in order anyway,
// where marking them here would fetch each one's line out of order.)
std::uint32_t find_casters(const LightGrid& grid, const CasterCandidates& candidates, std::size_t first,
                           std::size_t count, std::uint32_t* casters);
// The same, eight at a time. Needs AVX2.
std::uint32_t find_casters_avx2(const LightGrid& grid, const CasterCandidates& candidates, std::size_t first,
                                std::size_t count, std::uint32_t* casters);

// A piece's lists of the entities drawn by any pass, and per pass of its
// members: which of the piece's drawn entities each is, and its batch's
// key. Each list starts at the piece's first entity's place, so that
// pieces never share one.
struct DrawnLists {
  std::vector<std::uint32_t> entity;
  std::array<std::vector<std::uint32_t>, 3> member, batch;

  void resize(std::size_t n) {
    entity.resize(n);
    for (int pass = 0; pass < 3; ++pass) {
      member[pass].resize(n);
      batch[pass].resize(n);
    }
  }
};

// A (mesh, material) pair as one key; material 0 never comes here, so no
// key is 0.
inline std::uint64_t batch_key(std::uint32_t mesh, std::uint32_t material) {
  return (std::uint64_t{mesh} << 32) | material;
}

// The numbered pairs again, as a table by mesh and material, while meshes
// times materials stay small: a pair's key is then one read, where the
// index takes a hash and a probe. Pairs beyond the table are looked up in
// the index.
struct PairTable {
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  static constexpr std::size_t kLargest = std::size_t{1} << 18;  // places

  std::vector<std::uint32_t> keys;  // by mesh * materials + material; kNone for a pair with no number
  std::uint32_t meshes = 0;
  std::uint32_t materials = 0;

  bool holds(std::uint32_t mesh, std::uint32_t material) const { return mesh < meshes && material < materials; }
  std::uint32_t at(std::uint32_t mesh, std::uint32_t material) const {
    return keys[std::size_t{mesh} * materials + material];
  }
  // Empty, for meshes [0, mesh_count).
  void clear(std::size_t mesh_count);
  // Holds `key` for the pair, the table widened to its material while it
  // stays within kLargest places.
  void add(std::uint32_t mesh, std::uint32_t material, std::uint32_t key);
};

// One piece's drawn entities being listed and counted. Batches are named
// by their keys: a mesh without a material by its own index, a (mesh,
// material) pair by the number the frame's numbering gives it. Each entity
// drawn by any pass is counted per pass under its batch.
struct PieceCount {
  const engine::IdIndex* pair_keys;  // the numbered pairs, read only
  const PairTable* pair_table;       // most of them again
  // Per key, the three passes' counts packed in one word; one more word
  // takes what a pair without a number adds.
  std::uint64_t* counts;
  std::uint32_t spare_key;
  // The pairs' keys in the order the piece first meets them: a key goes in
  // when `met` does not yet hold `stamp` for it.
  LineVector<std::uint32_t>* first_met;
  std::uint32_t* met;
  std::uint32_t stamp;
  LineVector<BatchKey>* unnumbered;  // pairs the numbering does not hold yet
  std::uint32_t* entity;  // the drawn entities, from the piece's place on
  std::array<std::uint32_t*, 3> member, batch;
  // The piece's entities a local light makes casters, in order, not yet
  // reached: each one's result gets kCullShadow as it is counted.
  const std::uint32_t* casters;
  const std::uint32_t* casters_end;
  std::uint32_t drawn = 0;
  std::array<std::uint32_t, 3> members{};

  // The key of a mesh and material other than 0 (the spare key when it has
  // no number yet).
  std::uint32_t pair_batch(std::uint32_t mesh, std::uint32_t material);
  // One entity, by its result.
  void count(CullResult& r, std::uint32_t index);
};

// Results [first, end) of `results` eight at a time, as PieceCount::count()
// one after the other, as far as whole eights go; gives the first result
// not done. Needs AVX2.
std::uint32_t count_run(PieceCount& piece, CullResult* results, std::uint32_t first, std::uint32_t end);

// A piece counts each batch's entities of the three passes in one word, 21
// bits a pass, so that counting an entity is one addition; its entities
// are at most kCullLargestPiece, so no count outgrows its bits.
inline constexpr int kCountBits = 21;
inline constexpr std::uint64_t kCountMask = (std::uint64_t{1} << kCountBits) - 1;
inline constexpr std::size_t kCullLargestPiece = std::size_t{1} << 20;

// What an entity with these pass bits adds to its batch's word.
inline constexpr std::array<std::uint64_t, 8> kPassCounts = [] {
  std::array<std::uint64_t, 8> add{};
  for (unsigned flags = 0; flags < 8; ++flags)
    for (unsigned pass = 0; pass < 3; ++pass)
      if (flags >> pass & 1) add[flags] |= std::uint64_t{1} << (kCountBits * pass);
  return add;
}();

inline std::uint32_t pass_count(std::uint64_t counts, unsigned pass) {
  return static_cast<std::uint32_t>(counts >> (kCountBits * pass) & kCountMask);
}

// One piece's drawn entities: an instance record each, numbered on from
// `first_record`, and their slots in each pass they are in.
struct DrawnFill {
  const std::uint32_t* entity;  // the drawn entities in order
  std::uint32_t count;
  std::array<const std::uint32_t*, 3> member, batch;  // per pass, as DrawnLists
  std::array<std::uint32_t, 3> members;
  const std::uint64_t* counts;  // per key, as PieceCount
  std::uint32_t keys;
  const FrameInstance* records;
  // Per key, three passes and one unused: how far into the batch's slots
  // the piece's begin.
  const std::uint32_t* piece_start;
  GpuInstance* instances;
  std::uint32_t first_record;
  // The piece's own room: four places per key, and a slot per member.
  std::uint32_t* run_end;
  std::uint32_t* runs;
};
// The piece's instance records.
void write_instances(const DrawnFill& fill);
// The same with the instance records put together in vector registers.
// Needs AVX2.
void write_instances_avx2(const DrawnFill& fill);

// The piece's slots. The pieces' runs of one batch lie side by side in the
// frame's slots, and a run is mostly shorter than a line, so a slot written
// straight in would share its line with pieces that other threads write at
// the same time, each write waiting for the line to come back. So each
// pass's members are first sorted by batch into runs in the piece's own
// room (sort_slots), and then each run is copied to its place whole
// (place_slots, given where each batch's slots begin, laid out as
// `piece_start` is).
inline void sort_slots(const DrawnFill& f) {
  std::uint32_t* const run_end = f.run_end;
  std::uint32_t* const runs = f.runs;
  std::uint32_t at = 0;
  for (unsigned pass = 0; pass < 3; ++pass)
    for (std::uint32_t b = 0; b < f.keys; ++b) {
      run_end[4 * b + pass] = at;
      at += pass_count(f.counts[b], pass);
    }
  const std::uint32_t first = f.first_record;
  for (unsigned pass = 0; pass < 3; ++pass) {
    const std::uint32_t* const member = f.member[pass];
    const std::uint32_t* const batch = f.batch[pass];
    std::uint32_t* const end = run_end + pass;
    for (std::uint32_t k = 0, members = f.members[pass]; k < members; ++k)
      runs[end[4 * std::size_t{batch[k]}]++] = first + member[k];
  }
}

inline void place_slots(const DrawnFill& f, const std::uint32_t* batch_start, std::uint32_t* slots) {
  const std::uint32_t* const run_end = f.run_end;
  const std::uint32_t* const runs = f.runs;
  // Each run's place is a line no other thread of ours holds: asked for a
  // few runs ahead, it has arrived by the time the run is copied.
  const auto place = [&](std::uint32_t b, unsigned pass) {
    return slots + batch_start[4 * b + pass] + f.piece_start[4 * b + pass];
  };
  for (unsigned pass = 0; pass < 3; ++pass)
    for (std::uint32_t b = 0; b < f.keys; ++b) {
      if (b + 4 < f.keys) __builtin_prefetch(place(b + 4, pass), 1);
      const std::uint32_t n = pass_count(f.counts[b], pass);
      const std::uint32_t* const from = runs + run_end[4 * b + pass] - n;
      std::uint32_t* const to = place(b, pass);
      for (std::uint32_t k = 0; k < n; ++k) to[k] = from[k];
    }
}

}  // namespace hv::render::cull
