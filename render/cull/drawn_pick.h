#pragma once
// Which drawn entity a ray from the eye meets first, against what a frame
// drew: its instances as placed in that frame, each through its mesh's own
// triangles, so that a click lands on whatever shape shows there (a torus
// through its hole misses it) whether or not the entity has a body. Hidden
// instances, instances without a pick id and meshes not made yet are not
// there to be met; the land is met (what lies behind or under it is not
// seen there) and its hit names nothing, a pick id of 0. A face shows only
// from the front unless its material is double-sided.

#include <cstdint>
#include <optional>
#include <span>

#include "engine/math/vec.h"
#include "engine/mesh/mesh.h"
#include "render/records/frame_instance.h"

namespace hv::render {

struct PickMesh {
  const engine::Mesh* mesh = nullptr;  // none: not made yet
  float radius = 0;                    // its farthest vertex from its origin
};

struct DrawnHit {
  std::uint32_t pick_id = 0;
  float distance = 0;  // along the ray, in world units
  engine::Vec3 point;
};

struct PickRay {
  engine::Vec3 from;
  engine::Vec3 dir;  // need not be of unit length
  float near = 0;    // nearer hits were clipped away
};

// `double_sided[m]` is non-zero for a material whose faces show from behind
// too; a material past its end shows only its front.
std::optional<DrawnHit> pick_drawn(std::span<const FrameInstance> instances, std::span<const PickMesh> meshes,
                                   std::span<const std::uint8_t> double_sided, const PickRay& ray);

}  // namespace hv::render
