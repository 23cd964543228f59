#include "render/cull/frame_cull.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/physics/pose_math.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_lists.h"
#include "render/view_math/view_math.h"

namespace hv::render {

namespace {

// How far ahead the shadow-light search asks for records.
constexpr std::size_t kCullLightAhead = 32;

float distance_between(engine::Vec3 a, engine::Vec3 b) { return engine::length(a - b); }

float squared_distance(engine::Vec3 a, engine::Vec3 b) {
  const engine::Vec3 d = a - b;
  return engine::dot(d, d);
}

// A (mesh, material) pair as one key; material 0 never comes here, so no
// key is 0.
std::uint64_t batch_key(std::uint32_t mesh, std::uint32_t material) {
  return (std::uint64_t{mesh} << 32) | material;
}

bool is_lit(const engine::EntityLight& light) { return light.kind != engine::kNoLight && light.intensity > 0; }

// The frustum's first four planes side by side, so that one sphere meets
// them in a single row of vector operations without a branch; each lane
// adds its terms in the order the one-plane test does, so it decides alike.
struct CullPlanes {
  bool any = false;
  std::array<float, 4> a{}, b{}, c{}, d{};
  std::array<float, 4> last{};

  explicit CullPlanes(const std::optional<Frustum>& frustum) {
    if (!frustum) return;
    any = true;
    const auto& p = frustum->planes;
    for (int k = 0; k < 4; ++k) {
      a[k] = p[k][0];
      b[k] = p[k][1];
      c[k] = p[k][2];
      d[k] = p[k][3];
    }
    last = p[4];
  }

  bool pass(engine::Vec3 centre, float radius) const {
    if (!any) return true;
#if defined(__SSE2__)
    const __m128 side = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(a.data()), _mm_set1_ps(centre.x)),
                                                         _mm_mul_ps(_mm_loadu_ps(b.data()), _mm_set1_ps(centre.y))),
                                              _mm_mul_ps(_mm_loadu_ps(c.data()), _mm_set1_ps(centre.z))),
                                   _mm_loadu_ps(d.data()));
    const bool first_four = _mm_movemask_ps(_mm_cmplt_ps(side, _mm_set1_ps(-radius))) == 0;
#else
    bool first_four = true;
    for (int k = 0; k < 4; ++k) first_four &= !(a[k] * centre.x + b[k] * centre.y + c[k] * centre.z + d[k] < -radius);
#endif
    const bool fifth = !(last[0] * centre.x + last[1] * centre.y + last[2] * centre.z + last[3] < -radius);
    return first_four & fifth;
  }
};

// The shadow lights in a coarse grid over x and z: for each column along x
// and each row along z, the lights whose box reaches into it, as bits of a
// 64-bit set (there are at most kMaxShadowLights). An entity's box meets a
// light's box only where both the columns and the rows its box covers hold
// the light, so most entities find an empty set at the cost of two lookups,
// and the rest test only the lights their set names.
static_assert(kMaxShadowLights <= 64, "one bit per shadow light");
constexpr int kLightCells = 64;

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

  void build(std::span<const ShadowLight> lights) {
    all = lights.size() == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << lights.size()) - 1;
    everywhere = 0;
    columns.fill(0);
    rows.fill(0);
    x_low = z_low = std::numeric_limits<float>::infinity();
    x_high = z_high = -std::numeric_limits<float>::infinity();
    // Each light's half-width, widened so that rounding in the exact test
    // never touches a light its box leaves out.
    std::array<float, kMaxShadowLights> half{};
    for (std::size_t k = 0; k < lights.size(); ++k) {
      const ShadowLight& l = lights[k];
      x[k] = l.centre.x;
      y[k] = l.centre.y;
      z[k] = l.centre.z;
      range[k] = l.range;
      // A light with a value that is not a number touches nothing.
      if (std::isnan(l.centre.x) || std::isnan(l.centre.y) || std::isnan(l.centre.z) || std::isnan(l.range)) {
        all &= ~(std::uint64_t{1} << k);
        continue;
      }
      if (!fits(l.centre.x) || !fits(l.centre.z) || !fits(l.range)) {
        everywhere |= std::uint64_t{1} << k;
        continue;
      }
      // A negative range still touches an entity whose radius outgrows it,
      // which then holds the light's centre in its box.
      half[k] = std::max(l.range, 0.0f) * 1.0001f + 0.001f +
                std::max(std::fabs(l.centre.x), std::fabs(l.centre.z)) * 1e-6f;
      x_low = std::min(x_low, l.centre.x - half[k]);
      x_high = std::max(x_high, l.centre.x + half[k]);
      z_low = std::min(z_low, l.centre.z - half[k]);
      z_high = std::max(z_high, l.centre.z + half[k]);
    }
    if (!(x_low <= x_high)) {  // no light in cells
      x_low = z_low = 0;
      x_high = z_high = -1;
    }
    x_cells_per_metre = x_high > x_low ? float(kLightCells) / (x_high - x_low) : 0;
    z_cells_per_metre = z_high > z_low ? float(kLightCells) / (z_high - z_low) : 0;
    for (std::size_t k = 0; k < lights.size(); ++k) {
      if ((everywhere >> k & 1) || !(all >> k & 1)) continue;
      const std::uint64_t bit = std::uint64_t{1} << k;
      for (int c = cell(x[k] - half[k], x_low, x_cells_per_metre); c <= cell(x[k] + half[k], x_low, x_cells_per_metre); ++c)
        columns[c] |= bit;
      for (int c = cell(z[k] - half[k], z_low, z_cells_per_metre); c <= cell(z[k] + half[k], z_low, z_cells_per_metre); ++c)
        rows[c] |= bit;
    }
  }

  // The lights of the cells from `low` to `high` along one axis.
  static std::uint64_t span_lights(const std::array<std::uint64_t, kLightCells>& cells, float low, float high,
                                   float grid_low, float per_metre) {
    const int first = cell(low, grid_low, per_metre);
    const int last = cell(high, grid_low, per_metre);
    std::uint64_t out = cells[first] | cells[last];
    for (int c = first + 1; c < last; ++c) out |= cells[c];
    return out;
  }

  // The lights an entity's sphere may touch: a superset of those it does.
  std::uint64_t candidates(engine::Vec3 centre, float radius) const {
    if (!fits(centre.x) || !fits(centre.z) || !(std::fabs(radius) <= kLargest)) return all;
    const float reach = std::max(radius, 0.0f) * 1.0001f + 0.001f;
    const float x0 = centre.x - reach, x1 = centre.x + reach;
    const float z0 = centre.z - reach, z1 = centre.z + reach;
    // Whether the box meets the grid at all varies from one entity to the
    // next: the cells are read either way and the answer masks them.
    const bool inside = (x1 >= x_low) & (x0 <= x_high) & (z1 >= z_low) & (z0 <= z_high);
    const std::uint64_t near =
        span_lights(columns, x0, x1, x_low, x_cells_per_metre) & span_lights(rows, z0, z1, z_low, z_cells_per_metre);
    return (near & (std::uint64_t{0} - std::uint64_t{inside})) | everywhere;
  }

  // The exact test: the sphere reaches the light's.
  bool touches(std::uint64_t lights, engine::Vec3 centre, float radius) const {
    for (; lights != 0; lights &= lights - 1) {
      const int k = std::countr_zero(lights);
      const float touch = range[k] + radius;
      const float dx = centre.x - x[k], dy = centre.y - y[k], dz = centre.z - z[k];
      if (touch >= 0 && (dx * dx + dy * dy) + dz * dz <= touch * touch) return true;
    }
    return false;
  }
};

// What the flags of every entity of a frame are tested against.
// The view's values are held here, where the compiler can keep them in
// registers while the results are written.
struct CullTests {
  CullPlanes planes;
  engine::Vec3 camera;
  const float* radii;
  std::size_t mesh_count;
  float shadow_reach;
  const LightGrid& lights;
  bool has_lights;
  bool sun_shadows;
  bool gi_on;

  CullTests(const CullView& v, const LightGrid& grid, bool any_lights)
      : planes(v.frustum),
        camera(v.camera),
        radii(v.mesh_radii.data()),
        mesh_count(v.mesh_radii.size()),
        shadow_reach(sun_shadow_reach(v.shadow_distance)),
        lights(grid),
        has_lights(any_lights),
        sun_shadows(v.sun_shadows),
        gi_on(v.gi > 0) {}

  // The entity's cull flags.
  unsigned flags_of(const engine::EntityRecord& entity) const {
    unsigned lit_flags = 0;
    const engine::EntityLight& light = entity.light;
    const engine::Vec3 at = entity.position;
    if (is_lit(light)) {
      if (planes.pass(at, light.range)) lit_flags |= kCullLight;
      if (gi_on && distance_between(at, camera) <= light.range + kGiReach) lit_flags |= kCullGiLight;
    }
    if (!entity.visible || entity.mesh >= mesh_count) return lit_flags;
    const engine::Vec3& s = entity.scale;
    const float radius = radii[entity.mesh] * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    // Whether an entity is in view, near enough or lit by the sun varies
    // from one to the next, so the flags are combined without branches.
    const float to_camera = distance_between(at, camera);
    const bool sun = sun_shadows & (to_camera <= shadow_reach + radius);
    const bool gi = gi_on & (to_camera <= radius + kGiReach);
    unsigned flags = lit_flags | unsigned{planes.pass(at, radius)} | unsigned{sun} << 1 | unsigned{gi} << 2;
    if (has_lights) {
      // Only an entity the sun does not shadow looks for a light.
      const std::uint64_t near = lights.candidates(at, radius) & (std::uint64_t{sun} - 1);
      if (near != 0 && lights.touches(near, at, radius)) flags |= kCullShadow;
    }
    return flags;
  }
};

#if defined(__x86_64__) && defined(__SSE2__)
// Four floats from each of eight records in a row, from `offset` on, as
// four rows of eight (the first float of every record, then the second,
// ...): one load per record and a transpose, cheaper than gathering each
// field across the records.
__attribute__((target("avx2"))) inline void cull_rows_of_eight(const engine::EntityRecord* records,
                                                                std::size_t offset, __m256 rows[4]) {
  const auto at = [&](int k) {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(records + k) + offset);
  };
  // Record k in the low half beside record k + 4 in the high half, so each
  // half turns as a 4-by-4 block and lane j ends up holding record j.
  __m256 p[4];
  for (int k = 0; k < 4; ++k)
    p[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(k))), _mm_loadu_ps(at(k + 4)), 1);
  const __m256 t0 = _mm256_unpacklo_ps(p[0], p[1]), t1 = _mm256_unpackhi_ps(p[0], p[1]);
  const __m256 t2 = _mm256_unpacklo_ps(p[2], p[3]), t3 = _mm256_unpackhi_ps(p[2], p[3]);
  rows[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  rows[1] = _mm256_shuffle_ps(t0, t2, 0xee);
  rows[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  rows[3] = _mm256_shuffle_ps(t1, t3, 0xee);
}

// Eight entities' flags at once, for processors with AVX2: the position,
// scale and mesh are read record by record and turned into rows, the other
// fields gathered across the records, and every lane computes the terms of
// CullTests::flags_of in the same order, so it decides alike. Lights and
// the shadow-light search, which few entities need, go lane by lane.
__attribute__((target("avx2"))) void cull_flags_of_eight(const CullTests& t, const engine::EntityRecord* records,
                                                         unsigned* flags_out) {
  using Record = engine::EntityRecord;
  const char* base = reinterpret_cast<const char*>(records);
  const __m256i lanes =
      _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(int{sizeof(Record)}));
  const auto floats = [](const char* at) { return reinterpret_cast<const float*>(at); };
  const auto ints = [](const char* at) { return reinterpret_cast<const int*>(at); };
  const std::size_t at_position = offsetof(Record, position), at_scale = offsetof(Record, scale);
  // Position, scale and mesh lie side by side: x y z, sx sy sz, mesh.
  static_assert(offsetof(Record, scale) == offsetof(Record, position) + 12 &&
                offsetof(Record, mesh) == offsetof(Record, scale) + 12);
  __m256 position[4], scale[4];
  cull_rows_of_eight(records, at_position, position);
  cull_rows_of_eight(records, at_scale, scale);
  const __m256 x = position[0], y = position[1], z = position[2];
  const __m256 sx = scale[0], sy = scale[1], sz = scale[2];
  const __m256i mesh = _mm256_castps_si256(scale[3]);
  static_assert(sizeof(bool) == 1 && offsetof(Record, visible) + 4 <= sizeof(Record));
  const __m256i visible = _mm256_and_si256(_mm256_i32gather_epi32(ints(base + offsetof(Record, visible)), lanes, 1),
                                           _mm256_set1_epi32(0xff));
  // mesh < mesh_count, unsigned, through a signed compare of both flipped.
  const __m256i flip = _mm256_set1_epi32(std::numeric_limits<int>::min());
  const __m256i in_table =
      t.mesh_count > std::numeric_limits<std::uint32_t>::max()
          ? _mm256_set1_epi32(-1)
          : _mm256_cmpgt_epi32(_mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(t.mesh_count)), flip),
                               _mm256_xor_si256(mesh, flip));
  const __m256 shown = _mm256_castsi256_ps(
      _mm256_andnot_si256(_mm256_cmpeq_epi32(visible, _mm256_setzero_si256()), in_table));
  const __m256 mesh_radius = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), t.radii, mesh, shown, 4);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  // std::max({a, b, c}): the first of the largest, a value that is not a
  // number passed over.
  __m256 largest = _mm256_and_ps(sx, magnitude);
  largest = _mm256_max_ps(_mm256_and_ps(sy, magnitude), largest);
  largest = _mm256_max_ps(_mm256_and_ps(sz, magnitude), largest);
  const __m256 radius = _mm256_mul_ps(mesh_radius, largest);
  const __m256 dx = _mm256_sub_ps(x, _mm256_set1_ps(t.camera.x));
  const __m256 dy = _mm256_sub_ps(y, _mm256_set1_ps(t.camera.y));
  const __m256 dz = _mm256_sub_ps(z, _mm256_set1_ps(t.camera.z));
  const __m256 to_camera = _mm256_sqrt_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz)));
  const __m256 none = _mm256_setzero_ps();
  const __m256 sun =
      t.sun_shadows ? _mm256_and_ps(shown, _mm256_cmp_ps(to_camera, _mm256_add_ps(_mm256_set1_ps(t.shadow_reach), radius),
                                                         _CMP_LE_OQ))
                    : none;
  const __m256 gi = t.gi_on ? _mm256_and_ps(shown, _mm256_cmp_ps(to_camera, _mm256_add_ps(radius, _mm256_set1_ps(kGiReach)),
                                                                 _CMP_LE_OQ))
                            : none;
  __m256 in_view = shown;
  if (t.planes.any) {
    const __m256 below = _mm256_xor_ps(radius, _mm256_set1_ps(-0.0f));
    __m256 out = none;
    for (int k = 0; k < 5; ++k) {
      const float* plane = k < 4 ? nullptr : t.planes.last.data();
      const float a = k < 4 ? t.planes.a[k] : plane[0], b = k < 4 ? t.planes.b[k] : plane[1];
      const float c = k < 4 ? t.planes.c[k] : plane[2], d = k < 4 ? t.planes.d[k] : plane[3];
      const __m256 side = _mm256_add_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(a), x), _mm256_mul_ps(_mm256_set1_ps(b), y)),
                        _mm256_mul_ps(_mm256_set1_ps(c), z)),
          _mm256_set1_ps(d));
      out = _mm256_or_ps(out, _mm256_cmp_ps(side, below, _CMP_LT_OQ));
    }
    in_view = _mm256_andnot_ps(out, shown);
  }
  const __m256i flags = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(in_view), _mm256_set1_epi32(kCullMain)),
                      _mm256_and_si256(_mm256_castps_si256(sun), _mm256_set1_epi32(kCullShadow))),
      _mm256_and_si256(_mm256_castps_si256(gi), _mm256_set1_epi32(kCullGi)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(flags_out), flags);

  // The few lights among the entities.
  const std::size_t at_light = offsetof(Record, light);
  const __m256i kind = _mm256_and_si256(
      _mm256_srli_epi32(_mm256_i32gather_epi32(ints(base + at_light + offsetof(engine::EntityLight, shadows)), lanes, 1), 8),
      _mm256_set1_epi32(0xff));
  static_assert(offsetof(engine::EntityLight, kind) == offsetof(engine::EntityLight, shadows) + 1);
  const __m256 intensity = _mm256_i32gather_ps(floats(base + at_light + offsetof(engine::EntityLight, intensity)), lanes, 1);
  const __m256 lit = _mm256_and_ps(
      _mm256_castsi256_ps(_mm256_xor_si256(_mm256_cmpeq_epi32(kind, _mm256_set1_epi32(engine::kNoLight)),
                                           _mm256_set1_epi32(-1))),
      _mm256_cmp_ps(intensity, none, _CMP_GT_OQ));
  for (unsigned m = static_cast<unsigned>(_mm256_movemask_ps(lit)); m != 0; m &= m - 1) {
    const int j = std::countr_zero(m);
    const engine::EntityRecord& e = records[j];
    if (t.planes.pass(e.position, e.light.range)) flags_out[j] |= kCullLight;
    if (t.gi_on && distance_between(e.position, t.camera) <= e.light.range + kGiReach) flags_out[j] |= kCullGiLight;
  }

  // The shadow lights, for what the sun does not shadow: the grid's cells
  // found here, their sets read lane by lane.
  if (!t.has_lights) return;
  const unsigned seek = static_cast<unsigned>(_mm256_movemask_ps(_mm256_andnot_ps(sun, shown)));
  if (seek == 0) return;
  const LightGrid& g = t.lights;
  const __m256 largest_value = _mm256_set1_ps(LightGrid::kLargest);
  const __m256 fits = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, magnitude), largest_value, _CMP_LE_OQ),
                    _mm256_cmp_ps(_mm256_and_ps(z, magnitude), largest_value, _CMP_LE_OQ)),
      _mm256_cmp_ps(_mm256_and_ps(radius, magnitude), largest_value, _CMP_LE_OQ));
  const __m256 reach = _mm256_add_ps(_mm256_mul_ps(_mm256_max_ps(none, radius), _mm256_set1_ps(1.0001f)),
                                     _mm256_set1_ps(0.001f));
  const __m256 x0 = _mm256_sub_ps(x, reach), x1 = _mm256_add_ps(x, reach);
  const __m256 z0 = _mm256_sub_ps(z, reach), z1 = _mm256_add_ps(z, reach);
  const __m256 inside = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(x1, _mm256_set1_ps(g.x_low), _CMP_GE_OQ),
                    _mm256_cmp_ps(x0, _mm256_set1_ps(g.x_high), _CMP_LE_OQ)),
      _mm256_and_ps(_mm256_cmp_ps(z1, _mm256_set1_ps(g.z_low), _CMP_GE_OQ),
                    _mm256_cmp_ps(z0, _mm256_set1_ps(g.z_high), _CMP_LE_OQ)));
  const __m256 last_cell = _mm256_set1_ps(float(kLightCells - 1));
  const __m256 x_low = _mm256_set1_ps(g.x_low), x_per_metre = _mm256_set1_ps(g.x_cells_per_metre);
  const __m256 z_low = _mm256_set1_ps(g.z_low), z_per_metre = _mm256_set1_ps(g.z_cells_per_metre);
  // LightGrid::cell: a value that is not a number, or below 1, gives 0.
  const __m256i cx0 = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(x0, x_low), x_per_metre), none), last_cell));
  const __m256i cx1 = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(x1, x_low), x_per_metre), none), last_cell));
  const __m256i cz0 = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(z0, z_low), z_per_metre), none), last_cell));
  const __m256i cz1 = _mm256_cvttps_epi32(_mm256_min_ps(
      _mm256_max_ps(_mm256_mul_ps(_mm256_sub_ps(z1, z_low), z_per_metre), none), last_cell));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256 wide = _mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(cx1, cx0), one),
                                                          _mm256_cmpgt_epi32(_mm256_sub_epi32(cz1, cz0), one)));
  const unsigned slow = static_cast<unsigned>(_mm256_movemask_ps(_mm256_or_ps(wide, _mm256_andnot_ps(fits, shown))));
  const unsigned near_grid = static_cast<unsigned>(_mm256_movemask_ps(inside));
  alignas(32) int cells[4][8];
  alignas(32) float at[4][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells[0]), cx0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells[1]), cx1);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells[2]), cz0);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells[3]), cz1);
  _mm256_store_ps(at[0], x);
  _mm256_store_ps(at[1], y);
  _mm256_store_ps(at[2], z);
  _mm256_store_ps(at[3], radius);
  for (unsigned m = seek; m != 0; m &= m - 1) {
    const int j = std::countr_zero(m);
    const engine::Vec3 centre{at[0][j], at[1][j], at[2][j]};
    std::uint64_t near;
    if (slow >> j & 1) {
      near = g.candidates(centre, at[3][j]);
    } else {
      near = (g.columns[cells[0][j]] | g.columns[cells[1][j]]) & (g.rows[cells[2][j]] | g.rows[cells[3][j]]);
      near = (near & (std::uint64_t{0} - (near_grid >> j & 1))) | g.everywhere;
    }
    if (near != 0 && g.touches(near, centre, at[3][j])) flags_out[j] |= kCullShadow;
  }
}

// Whether this processor runs the eight-wide path.
bool cull_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// `taken` when `in` is 1, else `spare`, chosen by arithmetic: whether an
// entity is in a pass varies from one to the next, and a branch here would
// often be guessed wrong.
inline std::uint32_t* pick_slot(unsigned in, std::uint32_t* taken, std::uint32_t* spare) {
  const auto a = reinterpret_cast<std::uintptr_t>(taken), b = reinterpret_cast<std::uintptr_t>(spare);
  return reinterpret_cast<std::uint32_t*>(b ^ ((a ^ b) & (std::uintptr_t{0} - in)));
}

// Writes instance records. The records are not read again on this side,
// so on x86-64 they go straight to memory when the list is 16-byte aligned,
// without first reading each line they fill; the writer's end orders those
// writes before the caller goes on.
class InstanceWriter {
 public:
  explicit InstanceWriter(GpuInstance* out) : out_(out) {
#if defined(__SSE2__)
    streamed_ = reinterpret_cast<std::uintptr_t>(out) % 16 == 0;
#endif
  }
  InstanceWriter(const InstanceWriter&) = delete;
  InstanceWriter& operator=(const InstanceWriter&) = delete;
  ~InstanceWriter() {
#if defined(__SSE2__)
    if (streamed_) _mm_sfence();
#endif
  }

  void write(std::uint32_t at, const engine::EntityRecord& e) {
#if defined(__SSE2__)
    if (streamed_) {
      // gpu_instance()'s terms, put together in registers: a record made on
      // the stack and read back in four-float pieces would wait for each
      // piece to arrive whole.
      static_assert(sizeof(GpuInstance) == 96);
      const float x = e.rotation.x, y = e.rotation.y, z = e.rotation.z, w = e.rotation.w;
      const float sx = e.scale.x, sy = e.scale.y, sz = e.scale.z;
      float* to = reinterpret_cast<float*>(out_ + at);
      _mm_stream_ps(to, _mm_setr_ps((1 - 2 * (y * y + z * z)) * sx, 2 * (x * y + z * w) * sx,
                                    2 * (x * z - y * w) * sx, 0));
      _mm_stream_ps(to + 4, _mm_setr_ps(2 * (x * y - z * w) * sy, (1 - 2 * (x * x + z * z)) * sy,
                                        2 * (y * z + x * w) * sy, 0));
      _mm_stream_ps(to + 8, _mm_setr_ps(2 * (x * z + y * w) * sz, 2 * (y * z - x * w) * sz,
                                        (1 - 2 * (x * x + y * y)) * sz, 0));
      _mm_stream_ps(to + 12, _mm_setr_ps(e.position.x, e.position.y, e.position.z, 1));
      _mm_stream_ps(to + 16, _mm_setr_ps(e.color.x, e.color.y, e.color.z, 1));
      _mm_stream_ps(to + 20, _mm_setr_ps(e.emissive, e.roughness, e.metallic, std::clamp(e.sway, 0.0f, 1.0f)));
      return;
    }
#endif
    out_[at] = gpu_instance(e);
  }

 private:
  GpuInstance* out_;
  bool streamed_ = false;
};

}  // namespace

bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius) {
  return !frustum || sphere_inside(frustum->planes, {centre.x, centre.y, centre.z}, radius);
}

float sun_shadow_reach(float shadow_distance) { return shadow_distance + std::max(shadow_distance, 50.0f); }

std::size_t FrameCull::split(std::size_t n, WorkerPool* pool) {
  std::size_t count = 1;
  if (pool && n >= kCullParallelItems)
    count = std::clamp<std::size_t>(static_cast<std::size_t>(pool->threads()) * kCullPiecesPerThread, 1,
                                    n / kCullPiece);
  if (pieces_.size() < count) pieces_.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    pieces_[p].begin = n * p / count;
    pieces_[p].end = n * (p + 1) / count;
  }
  piece_count_ = count;
  return count;
}

// Runs fn(piece) for each piece of the last split: on the pool when there
// are several, else here.
template <class Fn>
void FrameCull::for_pieces(WorkerPool* pool, Fn&& fn) {
  if (piece_count_ == 1 || !pool) {
    for (std::size_t p = 0; p < piece_count_; ++p) fn(pieces_[p]);
    return;
  }
  pool->parallel_for(piece_count_, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) fn(pieces_[p]);
  });
}

void FrameCull::build(std::span<const engine::EntityRecord> entities, const CullView& view, DrawList& out,
                      WorkerPool* pool) {
  // The instances and slots are resized, not cleared: what is overwritten
  // anyway is not zeroed first.
  find_shadow_lights(entities, view, pool);
  classify(entities, view, pool);
  assign_batches(view.mesh_radii.size(), out);
  fill_draws(entities, out, pool);
}

void FrameCull::find_shadow_lights(std::span<const engine::EntityRecord> entities, const CullView& view,
                                   WorkerPool* pool) {
  shadow_lights_.clear();
  if (view.light_shadows == 0) return;
  const CullPlanes planes(view.frustum);
  // Each piece collects its own lights; joined in piece order they are the
  // serial list.
  split(entities.size(), pool);
  for_pieces(pool, [&](Piece& piece) {
    piece.lights.clear();
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      const engine::EntityRecord& e = entities[i];
#if defined(__SSE2__)
      // Each record's first touch here waits on memory: ask for the light
      // of a record well ahead while this one is tested.
      if (i + kCullLightAhead < piece.end)
        _mm_prefetch(reinterpret_cast<const char*>(&e + kCullLightAhead) + offsetof(engine::EntityRecord, light) +
                         offsetof(engine::EntityLight, kind),
                     _MM_HINT_T0);
#endif
      if (is_lit(e.light) && light_casts_shadows(e.light) && planes.pass(e.position, e.light.range))
        piece.lights.push_back({e.position, e.light.range});
    }
  });
  for (std::size_t p = 0; p < piece_count_; ++p)
    shadow_lights_.insert(shadow_lights_.end(), pieces_[p].lights.begin(), pieces_[p].lights.end());
  if (shadow_lights_.size() > kMaxShadowLights) {
    std::stable_sort(shadow_lights_.begin(), shadow_lights_.end(), [&](const ShadowLight& a, const ShadowLight& b) {
      return squared_distance(a.centre, view.camera) < squared_distance(b.centre, view.camera);
    });
    shadow_lights_.resize(kMaxShadowLights);
  }
}

void FrameCull::classify(std::span<const engine::EntityRecord> entities, const CullView& view, WorkerPool* pool) {
  const std::size_t n = entities.size();
  cull_results_.resize(n);
  drawn_.resize(n);
  LightGrid grid;
  grid.build(shadow_lights_);
  const CullTests tests(view, grid, grid.all != 0);
#if defined(__x86_64__) && defined(__SSE2__)
  const bool eight_wide = cull_has_avx2();
#endif
  mesh_count_ = view.mesh_radii.size();
  const auto meshes = static_cast<std::uint32_t>(mesh_count_);
  // Each entity drawn by any pass is counted where it is classified, while
  // its record is at hand: per pass, under the mesh's own key when it has
  // no material, else under its piece's key for the pair. Each piece lists
  // its drawn entities from its own first place on, so that filling visits
  // only them.
  split(n, pool);
  for_pieces(pool, [&](Piece& piece) {
    piece.keys.clear();
    piece.key_index.clear();
    piece.counts.assign(3 * mesh_count_, 0);
    DrawnEntity* listed = drawn_.data() + piece.begin;
    std::uint32_t drawn = 0;
    unsigned block[8];
    std::uint32_t nowhere[3] = {};
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      const engine::EntityRecord& e = entities[i];
      const std::size_t in_block = (i - piece.begin) % 8;
      if (in_block == 0) {
        const std::size_t count = std::min<std::size_t>(8, piece.end - i);
#if defined(__x86_64__) && defined(__SSE2__)
        if (count == 8 && eight_wide)
          cull_flags_of_eight(tests, &e, block);
        else
#endif
          for (std::size_t j = 0; j < count; ++j) block[j] = tests.flags_of(entities[i + j]);
      }
      const unsigned flags = block[in_block];
      // Field by field: a result put together on the stack and copied whole
      // would be read back before its parts had reached it.
      CullResult& result = cull_results_[i];
      result.mesh = e.mesh;
      result.flags = static_cast<std::uint8_t>(flags);
      result.material = e.material;
      // Drawn or not varies from one entity to the next: an entity drawn by
      // no pass is listed in the place the next one takes and its nothing is
      // added aside.
      const bool is_drawn = (flags & kCullDrawn) != 0;
      std::uint32_t batch = is_drawn ? e.mesh : 0;
      if (e.material != 0 && is_drawn) {
        const auto next = static_cast<std::uint32_t>(meshes + piece.keys.size());
        const auto [at, added] = piece.key_index.find_or_add(batch_key(e.mesh, e.material), next);
        if (added) {
          piece.keys.push_back({e.mesh, e.material});
          piece.counts.insert(piece.counts.end(), 3, 0);
        }
        batch = at;
      }
      listed[drawn] = {static_cast<std::uint32_t>(i), batch};
      drawn += is_drawn;
      // Without meshes there is no first batch to add nothing to.
      std::uint32_t* counts = is_drawn ? piece.counts.data() + 3 * std::size_t{batch} : nowhere;
      counts[0] += flags & 1u;
      counts[1] += (flags >> 1) & 1u;
      counts[2] += (flags >> 2) & 1u;
    }
    piece.drawn = drawn;
  });
}

void FrameCull::assign_batches(std::size_t mesh_count, DrawList& out) {
  // Keys: every mesh with its own materials first, at its own index; then
  // each (mesh, material) pair in the order it is first met. Each piece
  // found its own pairs in its own order; joined in piece order they give
  // the serial order.
  out.batches.clear();
  out.shadow_batches.clear();
  out.gi_batches.clear();
  batch_keys_.resize(mesh_count);
  for (std::size_t m = 0; m < mesh_count; ++m) batch_keys_[m] = {static_cast<std::uint32_t>(m), 0};
  batch_key_index_.clear();
  std::uint32_t drawn = 0;
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    piece.first_drawn = drawn;
    drawn += piece.drawn;
    piece.remap.clear();
    for (const BatchKey& k : piece.keys) {
      const auto next = static_cast<std::uint32_t>(batch_keys_.size());
      const auto [at, added] = batch_key_index_.find_or_add(batch_key(k.mesh, k.material), next);
      if (added) batch_keys_.push_back(k);
      piece.remap.push_back(at);
    }
  }
  const std::size_t keys = batch_keys_.size();
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    piece.next.assign(3 * keys, 0);
    std::copy_n(piece.counts.begin(), 3 * mesh_count, piece.next.begin());
    for (std::size_t k = 0; k < piece.keys.size(); ++k)
      std::copy_n(piece.counts.begin() + 3 * (mesh_count + k), 3, piece.next.begin() + 3 * piece.remap[k]);
  }

  // One running total through the three passes: the camera's slots, then
  // the casters', then the global illumination's; within a batch, piece by
  // piece. Each piece's count becomes its first free slot.
  std::vector<MeshDraw>* lists[3] = {&out.batches, &out.shadow_batches, &out.gi_batches};
  std::uint32_t total = 0;
  for (std::size_t pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < keys; ++k) {
      const std::uint32_t batch_first = total;
      for (std::size_t p = 0; p < piece_count_; ++p) {
        std::uint32_t& count = pieces_[p].next[3 * k + pass];
        const std::uint32_t c = count;
        count = total;
        total += c;
      }
      if (total > batch_first)
        lists[pass]->push_back({batch_keys_[k].mesh, batch_keys_[k].material, batch_first, total - batch_first});
    }
  }
  out.slots.resize(total);
  out.instances.resize(drawn);
}

void FrameCull::fill_draws(std::span<const engine::EntityRecord> entities, DrawList& out, WorkerPool* pool) {
  // The pieces are those of classify(); each writes its own instance records
  // and its own slots of every batch; the n-th entity drawn by any pass has
  // the n-th instance record.
  const auto meshes = static_cast<std::uint32_t>(mesh_count_);
  GpuInstance* instances = out.instances.data();
  std::uint32_t* slots = out.slots.data();
  for_pieces(pool, [&, meshes, instances, slots](Piece& piece) {
    std::uint32_t record = piece.first_drawn;
    // A pass the entity is not in writes here, so that its three slot
    // writes need no branch.
    std::uint32_t unused = 0;
    std::uint32_t* const next = piece.next.data();
    const std::uint32_t* const remap = piece.remap.data();
    const DrawnEntity* const listed = drawn_.data() + piece.begin;
    const CullResult* const results = cull_results_.data();
    const engine::EntityRecord* const records = entities.data();
    const std::uint32_t count = piece.drawn;
    InstanceWriter writer(instances);
    for (std::uint32_t k = 0; k < count; ++k) {
      const DrawnEntity d = listed[k];
      const unsigned flags = results[d.entity].flags;
      std::uint32_t* const batch = next + 3 * std::size_t{d.batch < meshes ? d.batch : remap[d.batch - meshes]};
      const std::uint32_t at0 = batch[0], at1 = batch[1], at2 = batch[2];
      const unsigned in0 = flags & 1u, in1 = (flags >> 1) & 1u, in2 = (flags >> 2) & 1u;
      *pick_slot(in0, slots + at0, &unused) = record;
      *pick_slot(in1, slots + at1, &unused) = record;
      *pick_slot(in2, slots + at2, &unused) = record;
      batch[0] = at0 + in0;
      batch[1] = at1 + in1;
      batch[2] = at2 + in2;
#if defined(__SSE2__)
      // The records a few drawn entities on: their lines arrive while
      // this one's record is made.
      const char* ahead = reinterpret_cast<const char*>(records + listed[std::min(k + 8, count - 1)].entity);
      _mm_prefetch(ahead + offsetof(engine::EntityRecord, rotation), _MM_HINT_T0);
      _mm_prefetch(ahead + offsetof(engine::EntityRecord, sway), _MM_HINT_T0);
#endif
      writer.write(record++, records[d.entity]);
    }
  });
}

void FrameCull::add_scatter_sets(std::span<const std::shared_ptr<const engine::InstancedBatch>> sets,
                                 const CullView& view, DrawList& out) {
  for (const std::shared_ptr<const engine::InstancedBatch>& held : sets) {
    const engine::InstancedBatch& set = *held;
    const bool limited = set.max_distance > 0;
    if (limited && distance_between(set.center, view.camera) - set.radius > set.max_distance) continue;
    if (!sphere_in_frustum(view.frustum, set.center, set.radius)) continue;
    const float span = set.max_distance - set.fade_start;
    const float width = std::max(span * 0.25f, 0.5f);
    const auto first = static_cast<std::uint32_t>(out.slots.size());
    for (const engine::ScatterInstance& i : set.instances) {
      const engine::Vec3 at{i.x, i.y, i.z};
      float fade = 1;
      if (limited) {
        const float t = std::clamp(
            (distance_between(at, view.camera) - set.max_distance + width + std::max(span, 0.0f) * i.random) / width,
            0.0f, 1.0f);
        fade = 1 - t * t * (3 - 2 * t);
        if (fade <= 0) continue;
      }
      const engine::Quat r = engine::quat_mul(i.rotation, set.rotation);
      const engine::Vec3 s = set.scale * (i.scale * fade);
      GpuInstance g;
      g.model = asset::trs_matrix({at.x, at.y, at.z}, {r.x, r.y, r.z, r.w}, {s.x, s.y, s.z});
      g.color = {set.color.x, set.color.y, set.color.z, 1.0f};
      g.params = {set.emissive, set.roughness, set.metallic, std::clamp(set.sway, 0.0f, 1.0f)};
      out.slots.push_back(static_cast<std::uint32_t>(out.instances.size()));
      out.instances.push_back(g);
    }
    const auto count = static_cast<std::uint32_t>(out.slots.size()) - first;
    if (count == 0) continue;
    if (!out.batches.empty()) {
      MeshDraw& last = out.batches.back();
      if (last.mesh == set.mesh && last.material == set.material && last.first_instance + last.instance_count == first) {
        last.instance_count += count;
        continue;
      }
    }
    out.batches.push_back({set.mesh, set.material, first, count});
  }
}

}  // namespace hv::render
