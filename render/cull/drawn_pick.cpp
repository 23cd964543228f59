/*
 * Finds the nearest drawn triangle along a world ray, in two stages. First pick_drawn gathers the
 * instances whose bounding spheres the ray enters and sorts them by entry distance; then it tests
 * their triangles in that order, stopping once a sphere begins no nearer than the best hit. For
 * each candidate, local_ray carries the ray into the mesh's space and nearest_triangle narrows a
 * running best distance, handed on from part to part and instance to instance.
 */
#include "render/cull/drawn_pick.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/pose_math.h"

namespace hv::render {

namespace {

using engine::Vec3;

// The ray in an instance's own space: a point at t along it is the world
// point at distance t along the world ray.
struct LocalRay {
  Vec3 from, dir;
  bool mirrored = false;  // an odd number of negative scales turns the faces over
};

// The direction is not made unit again after scaling, which keeps t a world distance: at scale 2 a
// direction of 1 becomes 0.5, so t = 4 covers 2 local units, or 4 in the world. A scale near zero
// on some axis cannot be inverted and gives no ray.
std::optional<LocalRay> local_ray(const FrameInstance& e, Vec3 from, Vec3 dir) {
  const Vec3 s = e.scale;
  if (std::fabs(s.x) < 1e-12f || std::fabs(s.y) < 1e-12f || std::fabs(s.z) < 1e-12f) return std::nullopt;
  // The conjugate undoes a rotation only for a unit quaternion, hence the normalizing first.
  const engine::Quat back = engine::quat_conj(engine::quat_normalize(e.rotation));
  const Vec3 inverse{1 / s.x, 1 / s.y, 1 / s.z};
  return LocalRay{engine::mul(engine::rotate(back, from - e.position), inverse),
                  engine::mul(engine::rotate(back, dir), inverse),
                  ((s.x < 0) != (s.y < 0)) != (s.z < 0)};
}

struct TriangleRange {
  std::uint32_t first = 0, count = 0;
  bool two_sided = false;
};

// The nearest distance above `near` and below `best` at which the local ray
// meets one of the range's triangles from a side that shows.
float nearest_triangle(const engine::Mesh& mesh, const TriangleRange& range, const LocalRay& ray, float near,
                       float best) {
  // Summed as size_t so that a large first plus count does not wrap at 32 bits.
  const std::size_t end = std::min<std::size_t>(std::size_t(range.first) + range.count, mesh.indices.size());
  const std::size_t vertices = mesh.vertices.size();
  for (std::size_t k = range.first; k + 3 <= end; k += 3) {
    const std::uint32_t a = mesh.indices[k], b = mesh.indices[k + 1], c = mesh.indices[k + 2];
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    const Vec3 v0 = mesh.vertices[a].position;
    const Vec3 e1 = mesh.vertices[b].position - v0, e2 = mesh.vertices[c].position - v0;
    const Vec3 p = engine::cross(ray.dir, e2);
    const float det = engine::dot(e1, p);
    // Zero means the ray runs parallel to the triangle's plane or the triangle has no area;
    // dividing by it would spoil u, v and t.
    if (det == 0 || !std::isfinite(det)) continue;
    // Counter-clockwise from the front: the front faces the ray when det > 0.
    if (!range.two_sided && (det > 0) == ray.mirrored) continue;
    const float inverse = 1 / det;
    const Vec3 w = ray.from - v0;
    const float u = engine::dot(w, p) * inverse;
    if (u < 0 || u > 1) continue;
    const Vec3 q = engine::cross(w, e1);
    const float v = engine::dot(ray.dir, q) * inverse;
    if (v < 0 || u + v > 1) continue;
    const float t = engine::dot(e2, q) * inverse;
    if (t > near && t < best) best = t;
  }
  return best;
}

bool shows_both_sides(std::span<const std::uint8_t> double_sided, std::uint32_t material) {
  return material < double_sided.size() && double_sided[material] != 0;
}

}  // namespace

std::optional<DrawnHit> pick_drawn(std::span<const FrameInstance> instances, std::span<const PickMesh> meshes,
                                   std::span<const std::uint8_t> double_sided, const PickRay& ray) {
  const Vec3 dir = engine::normalize(ray.dir);
  if (dir == Vec3{}) return std::nullopt;
  // Every instance whose bounding sphere the ray enters, nearest entry first.
  struct Candidate {
    float enter = 0;
    std::uint32_t index = 0;
  };
  std::vector<Candidate> candidates;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const FrameInstance& e = instances[i];
    if (!(e.flags & kInstanceVisible) || (e.pick_id == 0 && !(e.flags & kInstanceLand)) || e.mesh >= meshes.size() ||
        !meshes[e.mesh].mesh)
      continue;
    // The largest scale keeps the sphere around an unevenly scaled mesh: radius 2 at scale (1, -3,
    // 0.5) gives 6.
    const float r = meshes[e.mesh].radius * std::max({std::fabs(e.scale.x), std::fabs(e.scale.y), std::fabs(e.scale.z)});
    const Vec3 to_centre = e.position - ray.from;
    const float along = engine::dot(to_centre, dir);
    const float off2 = engine::dot(to_centre, to_centre) - along * along;
    // Written negated so that a NaN is dropped too. With the centre at (3, 4, 0) from the eye, a
    // ray along x and r = 5, off2 is 25 - 9 = 16, half is 3, and the sphere spans 0 to 6.
    if (!(off2 <= r * r)) continue;
    const float half = std::sqrt(r * r - off2);
    if (along + half <= ray.near) continue;
    candidates.push_back({std::max(along - half, ray.near), std::uint32_t(i)});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.enter < b.enter; });
  std::optional<DrawnHit> hit;
  float best = INFINITY;
  for (const Candidate& c : candidates) {
    // Relies on the sort: later spheres begin at least as far away, so nothing in them can be
    // nearer.
    if (c.enter >= best) break;
    const FrameInstance& e = instances[c.index];
    const std::optional<LocalRay> local = local_ray(e, ray.from, dir);
    if (!local) continue;
    const engine::Mesh& mesh = *meshes[e.mesh].mesh;
    float nearest = best;
    const auto range_of = [&](std::uint32_t first, std::uint32_t count, std::uint32_t part_material) {
      // An instance's own non-zero material overrides that of every part.
      const std::uint32_t material = e.material != 0 ? e.material : part_material;
      return TriangleRange{first, count, shows_both_sides(double_sided, material)};
    };
    if (mesh.parts.empty()) {
      nearest = nearest_triangle(mesh, range_of(0, std::uint32_t(mesh.indices.size()), 0), *local, ray.near, nearest);
    } else {
      for (const engine::MeshPart& part : mesh.parts)
        nearest = nearest_triangle(mesh, range_of(part.first, part.count, part.material), *local, ray.near, nearest);
    }
    if (nearest < best) {
      best = nearest;
      hit = DrawnHit{e.pick_id, nearest, ray.from + dir * nearest};
    }
  }
  return hit;
}

}  // namespace hv::render
