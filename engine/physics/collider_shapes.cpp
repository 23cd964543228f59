#include "engine/physics/collider_shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/bullet_library.h"

namespace hv::engine {

namespace {

constexpr uint32_t kCubeMesh = 0, kSphereMesh = 1, kPlaneMesh = 2, kCylinderMesh = 3,
                   kConeMesh = 4, kTorusMesh = 5, kCapsuleMesh = 6;
constexpr double kPiDouble = std::numbers::pi;

float max3(Vec3 v) { return std::max({v.x, v.y, v.z}); }
float min3(Vec3 v) { return std::min({v.x, v.y, v.z}); }

PrimitiveShape cuboid(Vec3 half) { return {ShapeType::Cuboid, half, 0, 0}; }
PrimitiveShape ball(float r) { return {ShapeType::Ball, {}, r, 0}; }
PrimitiveShape capsule_shape(float r, float half_height) { return {ShapeType::Capsule, {}, r, half_height}; }
PrimitiveShape cylinder_shape(float r, float half_height) {
  return {ShapeType::Cylinder, {}, r, half_height};
}

}  // namespace

Vec3 shape_scale(Vec3 scale) {
  return {std::max(std::abs(scale.x), 0.001f), std::max(std::abs(scale.y), 0.001f),
          std::max(std::abs(scale.z), 0.001f)};
}

bool needs_mesh_shape(BodyKind body, ShapeKind shape, uint32_t mesh_index) {
  if (shape == ShapeKind::Mesh) return true;
  if (body == BodyKind::Character) return false;
  return shape == ShapeKind::Auto && (mesh_index == kTorusMesh || mesh_index > kCapsuleMesh);
}

bool mesh_shape_is_convex(BodyKind body) {
  return body == BodyKind::Dynamic || body == BodyKind::Character;
}

EntityShapePlan plan_entity_shape(BodyKind body, ShapeKind shape, uint32_t mesh_index,
                                  Vec3 box_min, Vec3 box_max, Vec3 scale) {
  const Vec3 s = shape_scale(scale);
  const bool character = body == BodyKind::Character;
  const float floor = character ? 0.01f : 0.005f;
  Vec3 h = mul(s, box_max - box_min) * 0.5f;
  h = {std::max(h.x, floor), std::max(h.y, floor), std::max(h.z, floor)};
  const Vec3 c = mul(s, box_min + box_max) * 0.5f;

  if (needs_mesh_shape(body, shape, mesh_index))
    return {MeshShapeNeed{mesh_shape_is_convex(body), s}, {}};

  if (character) {
    switch (shape) {
      case ShapeKind::Box: {
        const float r = std::min(0.15f, 0.25f * min3(h));
        return {PrimitiveShape{ShapeType::BorderedCuboid, h - Vec3{r, r, r}, r, 0}, c};
      }
      case ShapeKind::Sphere:
        return {ball(max3(h)), c};
      case ShapeKind::Capsule: {
        const float r = std::min(std::max(h.x, h.z), h.y);
        return {capsule_shape(r, std::max(h.y - r, 0.0f)), c};
      }
      case ShapeKind::Cylinder:
        return {cylinder_shape(std::max(h.x, h.z), h.y), c};
      default: {  // auto
        const float r = std::min({h.x, h.z, h.y});
        return {capsule_shape(r, std::max(h.y - r, 0.0f)), c};
      }
    }
  }

  ShapeKind kind = shape;
  if (kind == ShapeKind::Auto) {
    switch (mesh_index) {
      case kCubeMesh:
      case kPlaneMesh: kind = ShapeKind::Box; break;
      case kSphereMesh: kind = ShapeKind::Sphere; break;
      case kCylinderMesh: kind = ShapeKind::Cylinder; break;
      case kCapsuleMesh: kind = ShapeKind::Capsule; break;
      default:  // the cone, which ignores the mesh box
        return {PrimitiveShape{ShapeType::Cone, {}, 0.5f * std::max(s.x, s.z), 0.5f * s.y}, {}};
    }
  }
  switch (kind) {
    case ShapeKind::Sphere:
      return {ball(max3(h)), c};
    case ShapeKind::Capsule: {
      const float r = std::max(h.x, h.z);
      return {capsule_shape(r, std::max(h.y - r, 0.0f)), c};
    }
    case ShapeKind::Cylinder:
      return {cylinder_shape(std::max(h.x, h.z), h.y), c};
    default:  // box
      if (mesh_index == kPlaneMesh)
        return {cuboid({h.x, 0.05f, h.z}), {c.x, c.y - 0.05f, c.z}};
      return {cuboid(h), c};
  }
}

SharedShape make_primitive_shape(const PrimitiveShape& p) {
  auto shape = std::make_shared<ColliderShape>();
  shape->type = p.type;
  shape->primitive = p;
  const double r = p.radius, hh = p.half_height;
  switch (p.type) {
    case ShapeType::Cuboid:
      shape->shape = std::make_unique<btBoxShape>(to_bt(p.half_extents));
      shape->volume = 8.0 * p.half_extents.x * p.half_extents.y * p.half_extents.z;
      break;
    case ShapeType::BorderedCuboid: {
      // The library's box keeps its outer size and rounds edges and corners
      // by its margin: exactly a box grown by the border.
      const Vec3 outer = p.half_extents + Vec3{p.radius, p.radius, p.radius};
      auto box = std::make_unique<btBoxShape>(to_bt(outer));
      box->setMargin(p.radius);
      shape->shape = std::move(box);
      const double x = 2.0 * p.half_extents.x, y = 2.0 * p.half_extents.y,
                   z = 2.0 * p.half_extents.z;
      shape->volume = x * y * z + 2 * r * (x * y + y * z + z * x) + kPiDouble * r * r * (x + y + z) +
                      4.0 / 3.0 * kPiDouble * r * r * r;
      break;
    }
    case ShapeType::Ball:
      shape->shape = std::make_unique<btSphereShape>(r);
      shape->volume = 4.0 / 3.0 * kPiDouble * r * r * r;
      break;
    case ShapeType::Capsule:
      shape->shape = std::make_unique<btCapsuleShape>(r, 2 * hh);
      shape->volume = kPiDouble * r * r * 2 * hh + 4.0 / 3.0 * kPiDouble * r * r * r;
      break;
    case ShapeType::Cylinder:
      shape->shape = std::make_unique<btCylinderShape>(btVector3(r, hh, r));
      shape->volume = kPiDouble * r * r * 2 * hh;
      break;
    case ShapeType::Cone: {
      auto cone = std::make_unique<btConeShape>(r, 2 * hh);
      // The library grows a cone by its margin; keep that small against its size.
      cone->setMargin(std::min<btScalar>(0.04, 0.1 * std::min(r, hh)));
      shape->shape = std::move(cone);
      shape->volume = kPiDouble * r * r * 2 * hh / 3;
      break;
    }
    default:
      return nullptr;
  }
  return shape;
}

ShapeType shape_type(const ColliderShape& shape) { return shape.type; }
double shape_volume(const ColliderShape& shape) { return shape.volume; }

void shape_bounds(const ColliderShape& shape, Vec3& min, Vec3& max) {
  btVector3 lo(0, 0, 0), hi(0, 0, 0);
  if (shape.shape) shape.shape->getAabb(btTransform::getIdentity(), lo, hi);
  min = from_bt(lo);
  max = from_bt(hi);
}

}  // namespace hv::engine
