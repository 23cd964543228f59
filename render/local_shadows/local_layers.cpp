/*
 * Shares a limited number of shadow map layers among the local lights and works out what is drawn
 * into each. assign_local_shadows ranks the lights and hands out consecutive layers,
 * local_array_layers says whether the array must be remade, fit_local_layers gives the matrices of
 * one light's layers, and local_layer_casters uses such matrices to build a draw list per layer.
 * The list of shadowed lights carries from one assignment to the next and steadies the choice.
 */
#include "render/local_shadows/local_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace hv::render {

namespace {

struct Candidate {
  uint32_t light = 0;
  float score = 0;
};

Vec3f pos_of(const FrameLight& l) { return {l.position[0], l.position[1], l.position[2]}; }

// Column-major, looking down -z, with depth 0 at near and 1 at far: at z = -near the two depth
// terms cancel, and at z = -far their sum equals w, which is far.
Mat4f layer_projection(float tan_half, float near, float far) {
  Mat4f p{};
  p[0] = 1 / tan_half;
  p[5] = 1 / tan_half;
  p[10] = far / (near - far);
  p[11] = -1;
  p[14] = near * far / (near - far);
  return p;
}

struct Face {
  Vec3f dir, up;
};
constexpr std::array<Face, 6> kCubeFaces{{
    {{1, 0, 0}, {0, 1, 0}},
    {{-1, 0, 0}, {0, 1, 0}},
    {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, 1}},
    {{0, 0, 1}, {0, 1, 0}},
    {{0, 0, -1}, {0, 1, 0}},
}};

}  // namespace

LocalShadowSettings local_shadow_settings(uint32_t light_shadows, uint32_t light_shadow_size) {
  return {std::min(light_shadows, kMaxLocalShadowLayers), std::clamp(light_shadow_size, 128u, 2048u)};
}

std::vector<LocalAssignment> assign_local_shadows(std::span<const FrameLight> lights, uint32_t budget,
                                                  const std::array<Vec4f, 5>& planes, Vec3f camera,
                                                  std::vector<ShadowedLight>& shadowed) {
  std::vector<Candidate> candidates;
  for (uint32_t i = 0; i < lights.size(); ++i) {
    const FrameLight& l = lights[i];
    // The negated comparisons also turn away an intensity or range that is not a number.
    if (l.shadow.state != kShadowWanted || !(l.intensity > 0) || !(l.range > 0)) continue;
    const Vec3f p = pos_of(l);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
    if (!sphere_inside(planes, p, l.range)) continue;
    const float brightest = std::max({l.color[0], l.color[1], l.color[2], 0.01f});
    const float distance = vec_length({p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]});
    // Distances under 1 count as 1, so a light at the camera does not get an endless score.
    // Intensity 4, a brightest channel of 1, range 10 and distance 5 give 2 * 10 / 5 = 4.
    float score = std::sqrt(l.intensity * brightest) * l.range / std::max(distance, 1.0f);
    const uint8_t spot = l.kind == kLightSpot ? 1 : 0;
    for (const ShadowedLight& s : shadowed) {
      const Vec3f d{p[0] - s.position[0], p[1] - s.position[1], p[2] - s.position[2]};
      // A light shadowed last time, recognised by kind, exact range and a move of less than 0.25,
      // gets a quarter more: a score of 4 becomes 5. This keeps near-equal lights from trading
      // shadows frame after frame.
      if (s.spot == spot && s.range == l.range && vec_dot(d, d) < 0.0625f) {
        score *= 1.25f;
        break;
      }
    }
    candidates.push_back({i, score});
  }
  // Highest score first. The later keys settle ties, and the index comes last so that no two
  // candidates compare equal and the unstable sort still gives one fixed order.
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    if (int c = float_total_compare(b.score, a.score)) return c < 0;
    const FrameLight& la = lights[a.light];
    const FrameLight& lb = lights[b.light];
    for (int k = 0; k < 3; ++k) {
      if (int c = float_total_compare(la.position[k], lb.position[k])) return c < 0;
    }
    if (int c = float_total_compare(la.range, lb.range)) return c < 0;
    const bool sa = la.kind == kLightSpot, sb = lb.kind == kLightSpot;
    if (sa != sb) return sa;
    return a.light < b.light;
  });
  std::vector<LocalAssignment> assigned;
  uint32_t used = 0;
  // Emptied only now, since the scoring above still needed the previous list.
  shadowed.clear();
  for (const Candidate& c : candidates) {
    const FrameLight& l = lights[c.light];
    const uint32_t need = l.kind == kLightSpot ? 1 : 6;
    // Skips rather than stops, so a smaller light can still fit: with a budget of 8, one point
    // light takes 6 layers, a second finds no room, and a later spot light gets layer 6.
    if (used + need > budget) continue;
    assigned.push_back({c.light, used, need});
    used += need;
    shadowed.push_back({pos_of(l), l.range, uint8_t(l.kind == kLightSpot ? 1 : 0)});
  }
  return assigned;
}

// Returns 0 when the present array can stay or nothing is used, otherwise the new layer count.
// Rounding up to fours avoids a new array for each added light: 5 used layers give 8, or 7 if that
// is the budget.
uint32_t local_array_layers(uint32_t used, uint32_t budget, uint32_t wanted_size, uint32_t current_size,
                            uint32_t current_layers) {
  if (used == 0) return 0;
  if (current_size == wanted_size && current_layers >= used) return 0;
  return std::min((used + 3) / 4 * 4, budget);
}

std::vector<Mat4f> fit_local_layers(FrameLight& light, const LocalAssignment& assignment, uint32_t size) {
  const float far = std::max(light.range, 0.02f);
  // Near stays below far even for tiny ranges: far 100 gives 0.5, far 10 gives 0.05, and far 0.02
  // gives 0.01.
  const float near = std::min(std::max(far * 0.005f, 0.05f), far * 0.5f);
  const Vec3f eye = pos_of(light);
  std::vector<Mat4f> layers;
  float tan_half = 0;
  if (light.kind == kLightSpot) {
    const Vec3f dir = normalized_or({light.direction[0], light.direction[1], light.direction[2]}, {0, 0, -1});
    // A direction almost along y would be nearly parallel to the usual up vector and leave the
    // view without a stable sideways axis.
    const Vec3f up = std::abs(dir[1]) > 0.99f ? Vec3f{0, 0, 1} : Vec3f{0, 1, 0};
    // A half-angle that is not a number takes the clamp's low end.
    const float half = std::isnan(light.angle) ? 0.01f : std::clamp(light.angle, 0.01f, 1.5f);
    tan_half = std::tan(half) * (1 + 4.0f / float(size));
    layers.push_back(mat_mul(layer_projection(tan_half, near, far), look_to(eye, dir, up)));
  } else {
    // Slightly wider than 90 degrees, so that each face has a border of 2 texels a side: at size
    // 512 the exact face covers 508. The size must be above 4.
    tan_half = 1 / (1 - 4.0f / float(size));
    for (const Face& f : kCubeFaces) layers.push_back(mat_mul(layer_projection(tan_half, near, far), look_to(eye, f.dir, f.up)));
  }
  light.shadow = {kShadowAssigned, assignment.first_layer, tan_half};
  return layers;
}

void local_layer_casters(size_t slot_count, std::span<const MeshDraw> shadow_batches,
                         std::span<const Vec4f> spheres, std::span<const CasterLight> lights,
                         LayerCasters& out) {
  std::vector<LayerScan>& scans = out.scans;
  std::vector<std::vector<MeshDraw>>& casters = out.lists;
  scans.clear();
  for (const CasterLight& light : lights) {
    // Scans follow the order of the lights and their layers, which the running layer index below
    // depends on.
    for (const Mat4f& view_proj : light.layers) scans.push_back({shadow_view_planes(view_proj)});
  }
  casters.resize(scans.size());
  // Clearing the lists one by one keeps their storage for the next call.
  for (std::vector<MeshDraw>& draws : casters) draws.clear();
  size_t sphere = 0;
  for (const MeshDraw& b : shadow_batches) {
    // Runs never reach across batches, even adjoining ones.
    for (LayerScan& scan : scans) scan.run_end = SIZE_MAX;
    const size_t end = std::min<size_t>(size_t(b.first_instance) + b.instance_count, slot_count);
    // The sphere index runs on across batches, so the spheres must be packed in batch order, one
    // for each instance below slot_count.
    for (size_t i = b.first_instance; i < end; ++i, ++sphere) {
      if (sphere >= spheres.size()) return;
      const Vec4f& s = spheres[sphere];
      const Vec3f centre{s[0], s[1], s[2]};
      size_t layer = 0;
      for (const CasterLight& light : lights) {
        const size_t first_layer = layer;
        layer += light.layers.size();
        const Vec3f d{centre[0] - light.position[0], centre[1] - light.position[1], centre[2] - light.position[2]};
        const float d2 = vec_dot(d, d);
        const float reach = light.range + s[3];
        // Compares squares to spare a root, so a negative reach has to be ruled out first. Values
        // that are not numbers fail the test and cast nothing.
        if (!(d2 > 1e-6f && reach >= 0 && reach * reach >= d2)) continue;
        for (size_t k = first_layer; k < layer; ++k) {
          LayerScan& scan = scans[k];
          if (!sphere_inside(scan.planes, centre, s[3])) continue;
          std::vector<MeshDraw>& draws = casters[k];
          // Neighbouring instances that pass are merged into one draw: 4, 5 and 7 give a draw of
          // two from 4 and a draw of one from 7.
          if (scan.run_end == i) {
            ++draws.back().instance_count;
          } else {
            draws.push_back({b.mesh, b.material, static_cast<uint32_t>(i), 1});
          }
          scan.run_end = i + 1;
        }
      }
    }
  }
}

}  // namespace hv::render
