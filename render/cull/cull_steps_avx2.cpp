// The culling's inner loops for processors with AVX2. Each function here is
// compiled for AVX2 alone and only called once has_avx2() said yes; every
// lane computes the terms of its one-entity form in the same order, so the
// two decide alike and write the same values. (Where two values that are not
// numbers meet, which one's sign the result keeps is the compiler's choice
// in either form.)

#include "render/cull/cull_steps.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#define HV_AVX2 __attribute__((target("avx2")))

namespace hv::render::cull {

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

using Record = FrameInstance;

// Where the loads below find their fields side by side: the classify's
// three rows, then the fill's loads.
static_assert(offsetof(Record, scale) == offsetof(Record, position) + 12 &&
              offsetof(Record, mesh) == offsetof(Record, scale) + 12 &&
              offsetof(Record, material) == offsetof(Record, mesh) + 4);
static_assert(offsetof(Record, flags) == offsetof(Record, sway) + 4 &&
              offsetof(Record, light) == offsetof(Record, sway) + 8 && offsetof(Record, sway) + 16 <= sizeof(Record));
static_assert(offsetof(Record, position) == 0 && offsetof(Record, scale) + 16 <= sizeof(Record));
static_assert(offsetof(Record, emissive) == offsetof(Record, color) + 12 &&
              offsetof(Record, roughness) == offsetof(Record, emissive) + 4 &&
              offsetof(Record, metallic) == offsetof(Record, roughness) + 4 &&
              offsetof(Record, sway) == offsetof(Record, metallic) + 4);
static_assert(sizeof(CullResult) == 12 && offsetof(CullResult, flags) == 4 && offsetof(CullResult, material) == 8);
static_assert(sizeof(GpuInstance) == 96 && offsetof(GpuInstance, color) == 64 && offsetof(GpuInstance, params) == 80);

// Four floats of record k from `offset` on, in the low half, beside those of
// record k + 4 in the high half.
HV_AVX2 inline __m256 record_pair(const Record* records, std::size_t offset, int k) {
  const auto at = [&](int r) {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(records + r) + offset);
  };
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at(k))), _mm_loadu_ps(at(k + 4)), 1);
}

// Four floats from each of eight records in a row, from `offset` on, as
// four rows of eight (the first float of every record, then the second,
// ...): one load per record and a transpose, cheaper than gathering each
// field across the records. Each half turns as a 4-by-4 block, so that lane
// j ends up holding record j.
HV_AVX2 inline void rows_of_eight(const Record* records, std::size_t offset, __m256 rows[4]) {
  const __m256 p0 = record_pair(records, offset, 0), p1 = record_pair(records, offset, 1);
  const __m256 p2 = record_pair(records, offset, 2), p3 = record_pair(records, offset, 3);
  const __m256 t0 = _mm256_unpacklo_ps(p0, p1), t1 = _mm256_unpackhi_ps(p0, p1);
  const __m256 t2 = _mm256_unpacklo_ps(p2, p3), t3 = _mm256_unpackhi_ps(p2, p3);
  rows[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  rows[1] = _mm256_shuffle_ps(t0, t2, 0xee);
  rows[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  rows[3] = _mm256_shuffle_ps(t1, t3, 0xee);
}

// For each set of lanes (a bit each), those lanes' numbers in order, a byte
// each: the order that moves the chosen lanes of a row to its front.
constexpr std::array<std::uint64_t, 256> kFrontLanes = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned set = 0; set < 256; ++set) {
    int placed = 0;
    for (unsigned lane = 0; lane < 8; ++lane)
      if (set >> lane & 1) table[set] |= std::uint64_t{lane} << (8 * placed++);
  }
  return table;
}();

HV_AVX2 inline __m256i front_lanes(unsigned set) {
  return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kFrontLanes[set])));
}

// The chosen lanes of `row`, in order, stored from `to` on; all eight lanes
// are written, so the eight places from `to` must be free to overwrite.
HV_AVX2 inline void store_front(void* to, __m256i order, __m256 row) {
  _mm256_storeu_ps(static_cast<float*>(to), _mm256_permutevar8x32_ps(row, order));
}

// A third of eight results: lane p of the output holds field (8 o + p) % 3
// of result (8 o + p) / 3, `order` naming the result of each lane and the
// two masks the lanes of flags and materials.
template <int FlagLanes, int MaterialLanes>
HV_AVX2 inline __m256i results_third(__m256i mesh, __m256i flags, __m256i material, __m256i order) {
  return _mm256_blend_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(mesh, order),
                                               _mm256_permutevar8x32_epi32(flags, order), FlagLanes),
                            _mm256_permutevar8x32_epi32(material, order), MaterialLanes);
}

// Three rows of eight (mesh, flags, material) written as eight 12-byte
// results, the flags' padding zero.
HV_AVX2 inline void store_results(CullResult* to, __m256i mesh, __m256i flags, __m256i material) {
  __m256i* out = reinterpret_cast<__m256i*>(to);
  _mm256_storeu_si256(out, results_third<0x92, 0x24>(mesh, flags, material, _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2)));
  _mm256_storeu_si256(out + 1,
                      results_third<0x24, 0x49>(mesh, flags, material, _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5)));
  _mm256_storeu_si256(out + 2,
                      results_third<0x49, 0x92>(mesh, flags, material, _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)));
}

// How many records ahead classify_run() asks for the next records' lines:
// their first touch otherwise waits on memory.
constexpr std::uint32_t kClassifyAhead = 64;

// The view's values as the eight-wide tests use them, made once per run.
struct EightWideView {
  __m256 camera_x, camera_y, camera_z, shadow_reach, gi_reach;
  __m256 plane[5][4];  // a, b, c, d of each plane, in every lane
  __m256i mesh_count;  // flipped for the signed compare, as below
  bool all_meshes;     // more meshes than an index can name
  bool planes, sun_shadows, gi_on;
  const float* radii;
};

HV_AVX2 inline EightWideView eight_wide_view(const PieceClassify& t) {
  EightWideView v;
  v.camera_x = _mm256_set1_ps(t.camera.x);
  v.camera_y = _mm256_set1_ps(t.camera.y);
  v.camera_z = _mm256_set1_ps(t.camera.z);
  v.shadow_reach = _mm256_set1_ps(t.shadow_reach);
  v.gi_reach = _mm256_set1_ps(kGiReach);
  for (int k = 0; k < 4; ++k) {
    v.plane[k][0] = _mm256_set1_ps(t.planes.a[k]);
    v.plane[k][1] = _mm256_set1_ps(t.planes.b[k]);
    v.plane[k][2] = _mm256_set1_ps(t.planes.c[k]);
    v.plane[k][3] = _mm256_set1_ps(t.planes.d[k]);
  }
  for (int c = 0; c < 4; ++c) v.plane[4][c] = _mm256_set1_ps(t.planes.last[c]);
  v.all_meshes = t.mesh_count > std::numeric_limits<std::uint32_t>::max();
  v.mesh_count = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(t.mesh_count) ^ 0x80000000u));
  v.planes = t.planes.any;
  v.sun_shadows = t.sun_shadows;
  v.gi_on = t.gi_on;
  v.radii = t.radii;
  return v;
}

// Whether a sphere lies wholly outside one plane, each lane's terms added in
// the order CullPlanes::pass() adds them.
HV_AVX2 inline __m256 outside_plane(const __m256 plane[4], __m256 x, __m256 y, __m256 z, __m256 below) {
  const __m256 side = _mm256_add_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(plane[0], x), _mm256_mul_ps(plane[1], y)), _mm256_mul_ps(plane[2], z)),
      plane[3]);
  return _mm256_cmp_ps(side, below, _CMP_LT_OQ);
}

// Eight entities in a row, from `index` on, as PieceClassify::classify()
// one after the other.
__attribute__((always_inline)) HV_AVX2 inline void classify_eight(PieceClassify& t, const EightWideView& v,
                                                                 const Record* records, std::uint32_t index) {
  __m256 position[4], middle[4], tail[4];
  rows_of_eight(records, offsetof(Record, position), position);     // x y z sx
  rows_of_eight(records, offsetof(Record, position) + 16, middle);  // sy sz mesh material
  rows_of_eight(records, offsetof(Record, sway), tail);             // sway flags light pick_id
  const __m256 x = position[0], y = position[1], z = position[2];
  const __m256 sx = position[3], sy = middle[0], sz = middle[1];
  const __m256i mesh = _mm256_castps_si256(middle[2]);
  const __m256i material = _mm256_castps_si256(middle[3]);
  const __m256i visible = _mm256_and_si256(_mm256_castps_si256(tail[1]), _mm256_set1_epi32(kInstanceVisible));
  // mesh < mesh_count, unsigned, through a signed compare of both flipped.
  const __m256i in_table =
      v.all_meshes ? _mm256_set1_epi32(-1)
                   : _mm256_cmpgt_epi32(v.mesh_count, _mm256_xor_si256(mesh, _mm256_set1_epi32(std::numeric_limits<int>::min())));
  const __m256 shown =
      _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(visible, _mm256_setzero_si256()), in_table));
  const __m256 mesh_radius = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), v.radii, mesh, shown, 4);
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  // std::max({a, b, c}): the first of the largest, a value that is not a
  // number passed over.
  __m256 largest = _mm256_and_ps(sx, magnitude);
  largest = _mm256_max_ps(_mm256_and_ps(sy, magnitude), largest);
  largest = _mm256_max_ps(_mm256_and_ps(sz, magnitude), largest);
  const __m256 radius = _mm256_mul_ps(mesh_radius, largest);
  const __m256 dx = _mm256_sub_ps(x, v.camera_x);
  const __m256 dy = _mm256_sub_ps(y, v.camera_y);
  const __m256 dz = _mm256_sub_ps(z, v.camera_z);
  const __m256 to_camera = _mm256_sqrt_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz)));
  const __m256 none = _mm256_setzero_ps();
  const __m256 sun =
      v.sun_shadows ? _mm256_and_ps(shown, _mm256_cmp_ps(to_camera, _mm256_add_ps(v.shadow_reach, radius), _CMP_LE_OQ))
                    : none;
  const __m256 gi =
      v.gi_on ? _mm256_and_ps(shown, _mm256_cmp_ps(to_camera, _mm256_add_ps(radius, v.gi_reach), _CMP_LE_OQ)) : none;
  __m256 in_view = shown;
  if (v.planes) {
    const __m256 below = _mm256_xor_ps(radius, _mm256_set1_ps(-0.0f));
    const __m256 out = _mm256_or_ps(
        _mm256_or_ps(_mm256_or_ps(outside_plane(v.plane[0], x, y, z, below), outside_plane(v.plane[1], x, y, z, below)),
                     _mm256_or_ps(outside_plane(v.plane[2], x, y, z, below), outside_plane(v.plane[3], x, y, z, below))),
        outside_plane(v.plane[4], x, y, z, below));
    in_view = _mm256_andnot_ps(out, shown);
  }
  __m256i flags = _mm256_or_si256(
      _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(in_view), _mm256_set1_epi32(kCullMain)),
                      _mm256_and_si256(_mm256_castps_si256(sun), _mm256_set1_epi32(kCullShadow))),
      _mm256_and_si256(_mm256_castps_si256(gi), _mm256_set1_epi32(kCullGi)));

  // The few lights among the entities, lane by lane.
  const __m256i light = _mm256_castps_si256(tail[2]);
  const unsigned with_light =
      static_cast<unsigned>(_mm256_movemask_ps(
          _mm256_castsi256_ps(_mm256_cmpeq_epi32(light, _mm256_set1_epi32(static_cast<int>(kNoInstanceLight)))))) ^
      0xffu;
  if (with_light != 0) {
    alignas(32) std::uint32_t lane_flags[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_flags), flags);
    for (unsigned m = with_light; m != 0; m &= m - 1) {
      const int j = std::countr_zero(m);
      const InstanceLight* lamp = light_of(records[j], t.instance_lights);
      if (lamp && is_lit(*lamp))
        lane_flags[j] |= t.light_flags(records[j], *lamp, index + static_cast<std::uint32_t>(j));
    }
    flags = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_flags));
  }
  store_results(t.results + index, mesh, flags, material);

  // Only an entity the sun does not shadow looks for a light.
  if (!t.local_shadows) return;
  const unsigned seek = static_cast<unsigned>(_mm256_movemask_ps(_mm256_andnot_ps(sun, shown)));
  if (seek == 0) return;
  const __m256i order = front_lanes(seek);
  const std::size_t at = std::size_t{t.first_candidate} + t.candidate_count;
  CasterCandidates& c = *t.candidates;
  store_front(c.entity.data() + at, order,
              _mm256_castsi256_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(index)),
                                                   _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))));
  store_front(c.x.data() + at, order, x);
  store_front(c.y.data() + at, order, y);
  store_front(c.z.data() + at, order, z);
  store_front(c.radius.data() + at, order, radius);
  t.candidate_count += static_cast<std::uint32_t>(std::popcount(seek));
}

// Asks for every line of the `Bytes` bytes from `at` on.
template <std::size_t Bytes>
inline void prefetch_lines(const char* at) {
#pragma GCC unroll 32
  for (std::size_t line = 0; line < Bytes; line += 64) _mm_prefetch(at + line, _MM_HINT_T0);
  _mm_prefetch(at + Bytes - 1, _MM_HINT_T0);
}

}  // namespace

HV_AVX2 std::uint32_t classify_run(PieceClassify& piece, const Record* entities, std::uint32_t first,
                                   std::uint32_t end) {
  const EightWideView view = eight_wide_view(piece);
  std::uint32_t i = first;
  for (; i + 8 <= end; i += 8) {
    if (i + kClassifyAhead + 8 <= end) {
      // Every line of the eight records that far on.
      const char* ahead = reinterpret_cast<const char*>(entities + i + kClassifyAhead);
      prefetch_lines<8 * sizeof(Record)>(ahead);
    }
    classify_eight(piece, view, entities + i, i);
  }
  return i;
}

namespace {

// LightGrid::cell, eight at a time: a value that is not a number, or below
// 1, gives 0.
HV_AVX2 inline __m256i grid_cell(__m256 v, __m256 low, __m256 per_metre) {
  const __m256 t = _mm256_mul_ps(_mm256_sub_ps(v, low), per_metre);
  return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(t, _mm256_setzero_ps()), _mm256_set1_ps(float(kLightCells - 1))));
}

// The low (0) or high (1) four lanes of a row.
HV_AVX2 inline __m128i half_of(__m256i row, int half) {
  return half == 0 ? _mm256_castsi256_si128(row) : _mm256_extracti128_si256(row, 1);
}

// The light sets of the cells named by four lanes of `cell`.
HV_AVX2 inline __m256i cell_lights(const std::uint64_t* sets, __m256i cell, int half) {
  return _mm256_i32gather_epi64(reinterpret_cast<const long long*>(sets), half_of(cell, half), 8);
}

}  // namespace

HV_AVX2 std::uint32_t find_casters_avx2(const LightGrid& g, const CasterCandidates& candidates, std::size_t first,
                                        std::size_t count, std::uint32_t* casters) {
  const std::size_t end = first + count;
  std::uint32_t found = 0;
  std::size_t k = first;
  const __m256 none = _mm256_setzero_ps();
  const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  const __m256 largest_value = _mm256_set1_ps(LightGrid::kLargest);
  const __m256 x_low = _mm256_set1_ps(g.x_low), x_per_metre = _mm256_set1_ps(g.x_cells_per_metre);
  const __m256 z_low = _mm256_set1_ps(g.z_low), z_per_metre = _mm256_set1_ps(g.z_cells_per_metre);
  const __m256 x_high = _mm256_set1_ps(g.x_high), z_high = _mm256_set1_ps(g.z_high);
  const __m256i one = _mm256_set1_epi32(1);
  const __m256 all_lanes = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  const __m256i everywhere = _mm256_set1_epi64x(static_cast<long long>(g.everywhere));
  for (; k + 8 <= end; k += 8) {
    const __m256 x = _mm256_loadu_ps(candidates.x.data() + k);
    const __m256 z = _mm256_loadu_ps(candidates.z.data() + k);
    const __m256 radius = _mm256_loadu_ps(candidates.radius.data() + k);
    // LightGrid::candidates, eight at a time: a box that does not fit the
    // grid, or spans more than two cells along an axis, asks it lane by lane.
    const __m256 fits = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(x, magnitude), largest_value, _CMP_LE_OQ),
                      _mm256_cmp_ps(_mm256_and_ps(z, magnitude), largest_value, _CMP_LE_OQ)),
        _mm256_cmp_ps(_mm256_and_ps(radius, magnitude), largest_value, _CMP_LE_OQ));
    const __m256 reach =
        _mm256_add_ps(_mm256_mul_ps(_mm256_max_ps(none, radius), _mm256_set1_ps(1.0001f)), _mm256_set1_ps(0.001f));
    const __m256 x0 = _mm256_sub_ps(x, reach), x1 = _mm256_add_ps(x, reach);
    const __m256 z0 = _mm256_sub_ps(z, reach), z1 = _mm256_add_ps(z, reach);
    const __m256 inside = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(x1, x_low, _CMP_GE_OQ), _mm256_cmp_ps(x0, x_high, _CMP_LE_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(z1, z_low, _CMP_GE_OQ), _mm256_cmp_ps(z0, z_high, _CMP_LE_OQ)));
    const __m256i cx0 = grid_cell(x0, x_low, x_per_metre), cx1 = grid_cell(x1, x_low, x_per_metre);
    const __m256i cz0 = grid_cell(z0, z_low, z_per_metre), cz1 = grid_cell(z1, z_low, z_per_metre);
    const __m256 wide = _mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_sub_epi32(cx1, cx0), one),
                                                            _mm256_cmpgt_epi32(_mm256_sub_epi32(cz1, cz0), one)));
    const unsigned slow = static_cast<unsigned>(_mm256_movemask_ps(_mm256_andnot_ps(fits, all_lanes))) |
                          static_cast<unsigned>(_mm256_movemask_ps(wide));
    // The lights of the box's cells, four lanes at a time, kept where the
    // box meets the grid.
    const __m256i within = _mm256_castps_si256(inside);
    alignas(32) std::uint64_t near[8];
    unsigned any = 0;
    for (int half = 0; half < 2; ++half) {
      __m256i lights = _mm256_and_si256(
          _mm256_or_si256(cell_lights(g.columns.data(), cx0, half), cell_lights(g.columns.data(), cx1, half)),
          _mm256_or_si256(cell_lights(g.rows.data(), cz0, half), cell_lights(g.rows.data(), cz1, half)));
      lights = _mm256_or_si256(_mm256_and_si256(lights, _mm256_cvtepi32_epi64(half_of(within, half))), everywhere);
      _mm256_store_si256(reinterpret_cast<__m256i*>(near + 4 * half), lights);
      const unsigned none_here = static_cast<unsigned>(
          _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(lights, _mm256_setzero_si256()))));
      any |= (none_here ^ 0xfu) << (4 * half);
    }
    // Lane by lane, only where a light may touch.
    for (unsigned m = any | slow; m != 0; m &= m - 1) {
      const int j = std::countr_zero(m);
      const std::size_t c = k + static_cast<std::size_t>(j);
      const engine::Vec3 centre{candidates.x[c], candidates.y[c], candidates.z[c]};
      const float r = candidates.radius[c];
      const std::uint64_t lights = (slow >> j & 1) ? g.candidates(centre, r) : near[j];
      if (lights != 0 && g.touches(lights, centre, r)) casters[found++] = candidates.entity[c];
    }
  }
  return found + find_casters(g, candidates, k, end - k, casters + found);
}

namespace {

// Two matrix columns side by side, the low half's three rows and the high
// half's, from the rotation's parts `q` (x y z w in each half): each lane
// is q[a] q[b] + q[c] q[d], or minus in the lanes of `Minus`, doubled, and
// taken from 1 in the lanes of `Diagonal`, as trs_matrix() has it.
template <int Minus, int Diagonal>
HV_AVX2 inline __m256 column_terms(__m256 q, __m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256 p = _mm256_mul_ps(_mm256_permutevar_ps(q, a), _mm256_permutevar_ps(q, b));
  const __m256 r = _mm256_mul_ps(_mm256_permutevar_ps(q, c), _mm256_permutevar_ps(q, d));
  __m256 sum = _mm256_blend_ps(_mm256_add_ps(p, r), _mm256_sub_ps(p, r), Minus);
  sum = _mm256_add_ps(sum, sum);
  return _mm256_blend_ps(sum, _mm256_sub_ps(_mm256_set1_ps(1.0f), sum), Diagonal);
}

// gpu_instance() of one record, put together in vector registers and
// written as three 32-byte pieces.
HV_AVX2 inline void write_instance(GpuInstance* to, const Record& e) {
  const __m256 q = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&e.rotation));
  enum { X = 0, Y = 1, Z = 2, W = 3 };
  // Columns 0 and 1:
  //   (y y + z z, x y + z w, x z - y w) and (x y - z w, x x + z z, y z + x w).
  const __m256 c01 = column_terms<0x14, 0x21>(q, _mm256_setr_epi32(Y, X, X, 0, X, X, Y, 0),
                                              _mm256_setr_epi32(Y, Y, Z, 0, Y, X, Z, 0),
                                              _mm256_setr_epi32(Z, Z, Y, 0, Z, Z, X, 0),
                                              _mm256_setr_epi32(Z, W, W, 0, W, Z, W, 0));
  // Column 2: (x z + y w, y z - x w, x x + y y); the high half is unused.
  const __m256 c2 = column_terms<0x02, 0x04>(q, _mm256_setr_epi32(X, Y, X, 0, 0, 0, 0, 0),
                                             _mm256_setr_epi32(Z, Z, X, 0, 0, 0, 0, 0),
                                             _mm256_setr_epi32(Y, X, Y, 0, 0, 0, 0, 0),
                                             _mm256_setr_epi32(W, W, Y, 0, 0, 0, 0, 0));
  const __m128 scale = _mm_loadu_ps(&e.scale.x);  // sx sy sz, then the mesh
  const __m256 scales = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(&e.scale.x));
  const __m256 s01 = _mm256_permutevar_ps(scales, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
  const __m128 s2 = _mm_permute_ps(scale, 0xaa);
  const __m256 zero = _mm256_setzero_ps();
  // The fourth value of each column is 0, of the translation 1.
  const __m256 first = _mm256_blend_ps(_mm256_mul_ps(c01, s01), zero, 0x88);
  const __m128 column2 = _mm_blend_ps(_mm_mul_ps(_mm256_castps256_ps128(c2), s2), _mm_setzero_ps(), 0x8);
  const __m128 translation = _mm_blend_ps(_mm_loadu_ps(&e.position.x), _mm_set1_ps(1.0f), 0x8);
  const __m256 second = _mm256_insertf128_ps(_mm256_castps128_ps256(column2), translation, 1);
  // Colour (r, g, b, 1), then emissive, roughness, metallic and the sway
  // held to 0..1 as std::clamp does it (a value that is not a number stays).
  const __m128 color = _mm_blend_ps(_mm_loadu_ps(&e.color.x), _mm_set1_ps(1.0f), 0x8);
  const __m128 params = _mm_loadu_ps(&e.emissive);
  const __m128 held = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), params));
  const __m256 third = _mm256_insertf128_ps(_mm256_castps128_ps256(color), _mm_blend_ps(params, held, 0x8), 1);
  float* out = reinterpret_cast<float*>(to);
  _mm256_storeu_ps(out, first);
  _mm256_storeu_ps(out + 8, second);
  _mm256_storeu_ps(out + 16, third);
}

// How many drawn entities ahead the fill asks for records.
constexpr std::uint32_t kFillAhead = 24;

}  // namespace

HV_AVX2 void write_instances_avx2(const DrawnFill& f) {
  // Held here: the writes below could otherwise be taken to change them.
  const std::uint32_t* const entity = f.entity;
  const std::uint32_t count = f.count;
  const Record* const records = f.records;
  // Written through the cache, not streamed past it: the upload that reads
  // them next finds them there, and even the cull alone measured faster so.
  GpuInstance* const instances = f.instances + f.first_record;
  for (std::uint32_t k = 0; k < count; ++k) {
    // The record a few drawn entities on: its lines arrive while this one's
    // instance is made.
    const char* ahead = reinterpret_cast<const char*>(records + entity[std::min(k + kFillAhead, count - 1)]);
    // The fields it reads, from the position to the sway, touch up to three
    // lines, and each of them holds one of these three bytes.
    constexpr std::size_t kLast = offsetof(Record, sway) + sizeof(float) - 1;
    _mm_prefetch(ahead, _MM_HINT_T0);
    _mm_prefetch(ahead + kLast / 2, _MM_HINT_T0);
    _mm_prefetch(ahead + kLast, _MM_HINT_T0);
    write_instance(instances + k, records[entity[k]]);
  }
}

namespace {

// For each set of lanes, how many lanes of the set come before each lane,
// a byte each.
constexpr std::array<std::uint64_t, 256> kLanesBefore = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned set = 0; set < 256; ++set) {
    unsigned before = 0;
    for (unsigned lane = 0; lane < 8; ++lane) {
      table[set] |= std::uint64_t{before} << (8 * lane);
      before += set >> lane & 1;
    }
  }
  return table;
}();

// One field of eight 12-byte results held in three vectors: lane j takes
// lane `order[j]` of the vector the masks name for it.
template <int SecondLanes, int ThirdLanes>
HV_AVX2 inline __m256i results_field(const __m256i in[3], __m256i order) {
  return _mm256_blend_epi32(_mm256_blend_epi32(_mm256_permutevar8x32_epi32(in[0], order),
                                               _mm256_permutevar8x32_epi32(in[1], order), SecondLanes),
                            _mm256_permutevar8x32_epi32(in[2], order), ThirdLanes);
}

// Eight results in a row, from `index` on, as PieceCount::count() one after
// the other.
__attribute__((always_inline)) HV_AVX2 inline void count_eight(PieceCount& piece, CullResult* results,
                                                              std::uint32_t index) {
  const __m256i* from = reinterpret_cast<const __m256i*>(results);
  const __m256i in[3] = {_mm256_loadu_si256(from), _mm256_loadu_si256(from + 1), _mm256_loadu_si256(from + 2)};
  // Result j's fields are words 3 j, 3 j + 1 and 3 j + 2 of the 24.
  __m256i flags = results_field<0x18, 0xe0>(in, _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6));
  // The casters among the eight, into their results and their flags here.
  if (piece.casters != piece.casters_end && *piece.casters < index + 8) {
    unsigned lanes = 0;
    for (; piece.casters != piece.casters_end && *piece.casters < index + 8; ++piece.casters) {
      const std::uint32_t j = *piece.casters - index;
      results[j].flags |= kCullShadow;
      lanes |= 1u << j;
    }
    const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i chosen = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(static_cast<int>(lanes)), bit), bit);
    flags = _mm256_or_si256(flags, _mm256_and_si256(chosen, _mm256_set1_epi32(kCullShadow)));
  }
  const __m256i passes = _mm256_and_si256(flags, _mm256_set1_epi32(kCullDrawn));
  const __m256i zero = _mm256_setzero_si256();
  const unsigned drawn = static_cast<unsigned>(
                             _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(passes, zero)))) ^ 0xffu;
  if (drawn == 0) return;
  __m256i batch = results_field<0x38, 0xc0>(in, _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5));  // the mesh
  const __m256i material = results_field<0x1c, 0xe0>(in, _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7));
  const unsigned paired =
      drawn & (static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(material, zero)))) ^
               0xffu);
  alignas(32) std::uint32_t lane_batch[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane_batch), batch);
  if (paired != 0) {
    for (unsigned m = paired; m != 0; m &= m - 1) {
      const int j = std::countr_zero(m);
      lane_batch[j] = piece.pair_batch(results[j].mesh, results[j].material);
    }
    batch = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_batch));
  }
  // The drawn entities, and each one's place among the piece's drawn ones.
  store_front(piece.entity + piece.drawn, front_lanes(drawn),
              _mm256_castsi256_ps(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(index)),
                                                   _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))));
  const __m256i place = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int>(piece.drawn)),
      _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kLanesBefore[drawn]))));
  for (unsigned pass = 0; pass < 3; ++pass) {
    const __m256i bit = _mm256_set1_epi32(1 << pass);
    const unsigned members = static_cast<unsigned>(
        _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(passes, bit), bit))));
    const __m256i order = front_lanes(members);
    const std::uint32_t at = piece.members[pass];
    store_front(piece.member[pass] + at, order, _mm256_castsi256_ps(place));
    store_front(piece.batch[pass] + at, order, _mm256_castsi256_ps(batch));
    piece.members[pass] = at + static_cast<std::uint32_t>(std::popcount(members));
  }
  piece.drawn += static_cast<std::uint32_t>(std::popcount(drawn));
  alignas(32) std::uint32_t lane_passes[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lane_passes), passes);
  std::uint64_t* const counts = piece.counts;
  for (unsigned m = drawn; m != 0; m &= m - 1) {
    const int j = std::countr_zero(m);
    counts[lane_batch[j]] += kPassCounts[lane_passes[j]];
  }
}

}  // namespace

HV_AVX2 std::uint32_t count_run(PieceCount& piece, CullResult* results, std::uint32_t first,
                                std::uint32_t end) {
  std::uint32_t i = first;
  for (; i + 8 <= end; i += 8) count_eight(piece, results + i, i);
  return i;
}

}  // namespace hv::render::cull

#else

namespace hv::render::cull {

bool has_avx2() { return false; }
std::uint32_t classify_run(PieceClassify&, const FrameInstance*, std::uint32_t first, std::uint32_t) {
  return first;
}
std::uint32_t find_casters_avx2(const LightGrid& grid, const CasterCandidates& candidates, std::size_t first,
                                std::size_t count, std::uint32_t* casters) {
  return find_casters(grid, candidates, first, count, casters);
}
void write_instances_avx2(const DrawnFill& fill) { write_instances(fill); }
std::uint32_t count_run(PieceCount&, CullResult*, std::uint32_t first, std::uint32_t) { return first; }

}  // namespace hv::render::cull

#endif
