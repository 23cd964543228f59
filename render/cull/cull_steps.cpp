/*
 * Takes a piece of a frame's entities through culling one entity at a time. PieceClassify tests
 * each against the view, the sun's shadow reach and the GI reach, writes its flags to the results,
 * and lists those a local light might still make casters. find_casters narrows that list with a
 * LightGrid, which must be built first. PieceCount then reads the results in entity order, adds
 * the caster flag, and lists and counts the drawn entities by batch key, which PairTable supplies
 * where it can. write_instances turns the drawn list into instance records.
 */
#include "render/cull/cull_steps.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "render/cull/frame_lists.h"

namespace hv::render::cull {

CullPlanes::CullPlanes(const std::optional<Frustum>& frustum) {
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

// A sphere fails a plane only when it lies wholly outside: at plane value -3 a radius of 4 passes
// and a radius of 2 does not. The comparisons are written so that a value that is not a number
// passes, in the vector form as in the scalar one.
bool CullPlanes::pass(engine::Vec3 centre, float radius) const {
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

void LightGrid::build(std::span<const ShadowLight> lights) {
  // One bit per light, so 3 lights give 7. A full 64 is handled apart because shifting a 64-bit
  // value by 64 is undefined.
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
      // Taken out of `all` too, since candidates() returns that set for entities the grid cannot
      // place.
      all &= ~(std::uint64_t{1} << k);
      continue;
    }
    if (!fits(l.centre.x) || !fits(l.centre.z) || !fits(l.range)) {
      everywhere |= std::uint64_t{1} << k;
      continue;
    }
    // A negative range still touches an entity whose radius outgrows it,
    // which then holds the light's centre in its box.
    half[k] = std::max(l.range, 0.0f) * 1.0001f + 0.001f + std::max(std::fabs(l.centre.x), std::fabs(l.centre.z)) * 1e-6f;
    x_low = std::min(x_low, l.centre.x - half[k]);
    x_high = std::max(x_high, l.centre.x + half[k]);
    z_low = std::min(z_low, l.centre.z - half[k]);
    z_high = std::max(z_high, l.centre.z + half[k]);
  }
  // An entity's box spanning -1 to 0 still passes the overlap test in candidates(), but the cells
  // it then reads are all empty.
  if (!(x_low <= x_high)) {  // no light in cells
    x_low = z_low = 0;
    x_high = z_high = -1;
  }
  x_cells_per_metre = x_high > x_low ? float(kLightCells) / (x_high - x_low) : 0;
  z_cells_per_metre = z_high > z_low ? float(kLightCells) / (z_high - z_low) : 0;
  // A second pass, because cells can be worked out only once every light has widened the grid. On
  // a grid 128 m wide, at 0.5 cells per metre, a box from 10 m to 30 m past x_low fills columns 5
  // to 15.
  for (std::size_t k = 0; k < lights.size(); ++k) {
    if ((everywhere >> k & 1) || !(all >> k & 1)) continue;
    const std::uint64_t bit = std::uint64_t{1} << k;
    for (int c = cell(x[k] - half[k], x_low, x_cells_per_metre); c <= cell(x[k] + half[k], x_low, x_cells_per_metre); ++c)
      columns[c] |= bit;
    for (int c = cell(z[k] - half[k], z_low, z_cells_per_metre); c <= cell(z[k] + half[k], z_low, z_cells_per_metre); ++c)
      rows[c] |= bit;
  }
}

namespace {

// The lights of the cells from `low` to `high` along one axis.
std::uint64_t span_lights(const std::array<std::uint64_t, kLightCells>& cells, float low, float high, float grid_low,
                          float per_metre) {
  const int first = LightGrid::cell(low, grid_low, per_metre);
  const int last = LightGrid::cell(high, grid_low, per_metre);
  // Both end cells are read without a branch; the loop runs only when the span covers three cells
  // or more.
  std::uint64_t out = cells[first] | cells[last];
  for (int c = first + 1; c < last; ++c) out |= cells[c];
  return out;
}

}  // namespace

std::uint64_t LightGrid::candidates(engine::Vec3 centre, float radius) const {
  if (!fits(centre.x) || !fits(centre.z) || !(std::fabs(radius) <= kLargest)) return all;
  const float reach = std::max(radius, 0.0f) * 1.0001f + 0.001f;
  const float x0 = centre.x - reach, x1 = centre.x + reach;
  const float z0 = centre.z - reach, z1 = centre.z + reach;
  // Whether the box meets the grid at all varies from one entity to the
  // next: the cells are read either way and the answer masks them.
  const bool inside = (x1 >= x_low) & (x0 <= x_high) & (z1 >= z_low) & (z0 <= z_high);
  const std::uint64_t near =
      span_lights(columns, x0, x1, x_low, x_cells_per_metre) & span_lights(rows, z0, z1, z_low, z_cells_per_metre);
  // cell() clamps to the edge cells, so an entity outside the grid would pick up the lights there;
  // the mask is all ones when inside and 0 when not. The lights in `everywhere` are added after
  // it, so they are kept in both cases.
  return (near & (std::uint64_t{0} - std::uint64_t{inside})) | everywhere;
}

// The radii are held as a bare pointer, so their array must outlive the piece. The candidate lists
// must already be sized, as add_candidate() writes by place and does not grow them.
PieceClassify::PieceClassify(const CullView& v, std::span<const InstanceLight> frame_lights, CullResult* results_out,
                             CasterCandidates* candidates_out, std::uint32_t first,
                             LineVector<ShadowLight>* lights_out, LineVector<std::uint32_t>* lit_out)
    : planes(v.frustum),
      instance_lights(frame_lights),
      camera(v.camera),
      radii(v.mesh_radii.data()),
      mesh_count(v.mesh_radii.size()),
      shadow_reach(sun_shadow_reach(v.shadow_distance)),
      sun_shadows(v.sun_shadows),
      gi_on(v.gi > 0),
      local_shadows(v.light_shadows > 0),
      results(results_out),
      candidates(candidates_out),
      first_candidate(first),
      lights(lights_out),
      lit(lit_out) {}

unsigned PieceClassify::light_flags(const FrameInstance& e, const InstanceLight& light, std::uint32_t index) const {
  const bool in_view = planes.pass(e.position, light.range);
  unsigned flags = in_view ? kCullLight : 0u;
  if (gi_on && distance_between(e.position, camera) <= light.range + kGiReach) flags |= kCullGiLight;
  // A light out of view but within GI reach is listed here, yet not kept as a shadow light below.
  if (flags != 0) lit->push_back(index);
  if (local_shadows && in_view && light_casts_shadows(light)) lights->push_back({e.position, light.range});
  return flags;
}

void PieceClassify::classify(const FrameInstance& e, std::uint32_t index) {
  const InstanceLight* light = light_of(e, instance_lights);
  unsigned flags = light && is_lit(*light) ? light_flags(e, *light, index) : 0u;
  // The mesh bound guards the read of `radii`. An entity that fails this test can still carry the
  // light flags set above.
  if ((e.flags & kInstanceVisible) && e.mesh < mesh_count) {
    const engine::Vec3& s = e.scale;
    // The largest scale keeps the sphere around the mesh under uneven or mirrored scaling: radius
    // 1.5 at scale (2, -3, 1) gives 4.5.
    const float radius = radii[e.mesh] * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    const float to_camera = distance_between(e.position, camera);
    const bool sun = sun_shadows & (to_camera <= shadow_reach + radius);
    const bool gi = gi_on & (to_camera <= radius + kGiReach);
    flags |= unsigned{planes.pass(e.position, radius)} | unsigned{sun} << 1 | unsigned{gi} << 2;
    // Only an entity the sun does not shadow looks for a light.
    if (local_shadows && !sun) add_candidate(index, e.position, radius);
  }
  results[index] = {e.mesh, static_cast<std::uint8_t>(flags), e.material};
}

// The grid's set may name lights that are not touched, so touches() decides. `casters` needs room
// for `count` entries, and keeps the candidates' order, which PieceCount::count() relies on.
std::uint32_t find_casters(const LightGrid& grid, const CasterCandidates& candidates, std::size_t first,
                           std::size_t count, std::uint32_t* casters) {
  std::uint32_t found = 0;
  for (std::size_t k = first; k < first + count; ++k) {
    const engine::Vec3 at{candidates.x[k], candidates.y[k], candidates.z[k]};
    const float radius = candidates.radius[k];
    const std::uint64_t near = grid.candidates(at, radius);
    if (near != 0 && grid.touches(near, at, radius)) casters[found++] = candidates.entity[k];
  }
  return found;
}

void PairTable::clear(std::size_t mesh_count) {
  meshes = static_cast<std::uint32_t>(std::min(mesh_count, kLargest));
  materials = 0;
  keys.clear();
}

void PairTable::add(std::uint32_t mesh, std::uint32_t material, std::uint32_t key) {
  if (mesh >= meshes) return;
  if (material >= materials) {
    // Widths are powers of two from 8 up: material 8 asks for 16. With 10000 meshes, 16 fits the
    // limit but 32 would need 320000 places and is refused, which leaves the table as it was and
    // the pair to the index.
    const std::size_t wanted = std::bit_ceil(std::max<std::size_t>(std::size_t{material} + 1, 8));
    if (wanted * meshes > kLargest) return;
    const auto wider = static_cast<std::uint32_t>(wanted);
    std::vector<std::uint32_t> grown(std::size_t{meshes} * wider, kNone);
    // A wider row moves each key, (3, 2) going from place 26 to 50 when 8 becomes 16, so rows are
    // copied one by one while `materials` still holds the old width.
    for (std::size_t m = 0; m < meshes; ++m)
      std::copy_n(keys.data() + m * materials, materials, grown.data() + m * wider);
    keys = std::move(grown);
    materials = wider;
  }
  keys[std::size_t{mesh} * materials + material] = key;
}

std::uint32_t PieceCount::pair_batch(std::uint32_t mesh, std::uint32_t material) {
  std::optional<std::uint32_t> key;
  // Where the table covers a pair its answer is final: kNone means unnumbered, and the index is
  // not asked.
  if (pair_table->holds(mesh, material)) {
    if (const std::uint32_t held = pair_table->at(mesh, material); held != PairTable::kNone) key = held;
  } else {
    key = pair_keys->find(batch_key(mesh, material));
  }
  if (!key) {
    // Added once per entity met, so the same pair can appear several times.
    unnumbered->push_back({mesh, material});
    return spare_key;
  }
  if (met[*key] != stamp) {
    met[*key] = stamp;
    first_met->push_back(*key);
  }
  return *key;
}

// Must be called in ascending index order: a caster passed over would hold up all those after it.
// The flag is set before the passes are read, so an entity drawn only as a caster is counted.
void PieceCount::count(CullResult& r, std::uint32_t index) {
  if (casters != casters_end && *casters == index) {
    r.flags |= kCullShadow;
    ++casters;
  }
  const unsigned passes = r.flags & kCullDrawn;
  if (passes == 0) return;
  const std::uint32_t batch = r.material != 0 ? pair_batch(r.mesh, r.material) : r.mesh;
  entity[drawn] = index;
  // Each pass's place is written whether or not the entity is in it, and only a set bit moves on,
  // so the next entity overwrites an unwanted entry. With passes 5, lists 0 and 2 grow. No list is
  // longer than `drawn`, so the spare write stays within the piece's places.
  for (unsigned pass = 0; pass < 3; ++pass) {
    const std::uint32_t k = members[pass];
    member[pass][k] = drawn;
    this->batch[pass][k] = batch;
    members[pass] = k + (passes >> pass & 1u);
  }
  ++drawn;
  counts[batch] += kPassCounts[passes];
}

void write_instances(const DrawnFill& f) {
  // Record first_record + k belongs to drawn entity k, the same number sort_slots() writes into
  // the slots, so the two must agree.
  for (std::uint32_t k = 0; k < f.count; ++k) f.instances[f.first_record + k] = gpu_instance(f.records[f.entity[k]]);
}

}  // namespace hv::render::cull
