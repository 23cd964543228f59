// The physics debug view: collider outlines near the camera, nearest first,
// in one colour per kind of body.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/bullet_library.h"

namespace hv::engine {

namespace {

using Rgba = std::array<float, 4>;
constexpr Rgba kPlayerColor{1.0f, 1.0f, 0.45f, 1.0f};
constexpr Rgba kSensorColor{1.0f, 0.4f, 0.85f, 1.0f};
constexpr Rgba kFixedColor{0.3f, 0.9f, 0.45f, 1.0f};
constexpr Rgba kKinematicColor{1.0f, 0.7f, 0.25f, 1.0f};
constexpr Rgba kDynamicColor{0.35f, 0.65f, 1.0f, 1.0f};

float box_distance(const btVector3& p, const btVector3& lo, const btVector3& hi) {
  btScalar d2 = 0;
  for (int i = 0; i < 3; ++i) {
    const btScalar d = std::max({lo[i] - p[i], btScalar{0}, p[i] - hi[i]});
    d2 += d * d;
  }
  return static_cast<float>(std::sqrt(d2));
}

class Outline {
 public:
  Outline(std::vector<DebugLine>& lines, const btTransform& pose, Rgba color, const btVector3& view)
      : lines_(lines), pose_(pose), color_(color), view_(view) {}

  bool full() const { return lines_.size() >= kDebugLineLimit; }

  // A segment in the shape's frame.
  void line(const btVector3& a, const btVector3& b) {
    if (full()) return;
    lines_.push_back({from_bt(pose_ * a), from_bt(pose_ * b), color_});
  }

  // A segment in world space, kept only within reach of the view.
  void world_line(const btVector3& a, const btVector3& b) {
    if (full()) return;
    if (a.distance(view_) > kDebugReach && b.distance(view_) > kDebugReach) return;
    lines_.push_back({from_bt(a), from_bt(b), color_});
  }

  void circle(const btVector3& centre, const btVector3& u, const btVector3& v, btScalar r, int segments) {
    const btScalar step = 2 * std::numbers::pi / segments;
    for (int i = 0; i < segments; ++i)
      line(centre + (u * std::cos(i * step) + v * std::sin(i * step)) * r,
           centre + (u * std::cos((i + 1) * step) + v * std::sin((i + 1) * step)) * r);
  }

  // Rings at both ends and four lines along the sides.
  void tube(btScalar half_height, btScalar radius) {
    const btVector3 top(0, half_height, 0), bottom(0, -half_height, 0);
    circle(top, btVector3(0, 0, 1), btVector3(1, 0, 0), radius, 32);
    circle(bottom, btVector3(0, 0, 1), btVector3(1, 0, 0), radius, 32);
    for (const btVector3& side : {btVector3(1, 0, 0), btVector3(-1, 0, 0), btVector3(0, 0, 1), btVector3(0, 0, -1)})
      line(top + side * radius, bottom + side * radius);
  }

  void box(const btVector3& h) {
    for (int i = 0; i < 4; ++i) {
      const btScalar x = (i & 1) ? h.x() : -h.x(), z = (i & 2) ? h.z() : -h.z();
      line({x, -h.y(), z}, {x, h.y(), z});
      line({-h.x(), (i & 1) ? h.y() : -h.y(), (i & 2) ? h.z() : -h.z()},
           {h.x(), (i & 1) ? h.y() : -h.y(), (i & 2) ? h.z() : -h.z()});
      line({(i & 1) ? h.x() : -h.x(), (i & 2) ? h.y() : -h.y(), -h.z()},
           {(i & 1) ? h.x() : -h.x(), (i & 2) ? h.y() : -h.y(), h.z()});
    }
  }

  const btTransform& pose() const { return pose_; }

 private:
  std::vector<DebugLine>& lines_;
  btTransform pose_;
  Rgba color_;
  btVector3 view_;
};

class TriangleLines : public btTriangleCallback {
 public:
  explicit TriangleLines(Outline& out) : out_(out) {}
  void processTriangle(btVector3* t, int, int) override {
    for (int i = 0; i < 3; ++i) out_.world_line(out_.pose() * t[i], out_.pose() * t[(i + 1) % 3]);
  }

 private:
  Outline& out_;
};

void draw_shape(Outline& out, const ColliderShape& shape, const btVector3& view) {
  const btVector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1), o(0, 0, 0);
  const PrimitiveShape& p = shape.primitive;
  switch (shape.type) {
    case ShapeType::Cuboid:
      out.box(to_bt(p.half_extents));
      break;
    case ShapeType::BorderedCuboid:
      out.box(to_bt(p.half_extents) + btVector3(p.radius, p.radius, p.radius));
      break;
    case ShapeType::Ball:
      out.circle(o, x, y, p.radius, 32);
      out.circle(o, y, z, p.radius, 32);
      out.circle(o, z, x, p.radius, 32);
      break;
    case ShapeType::Capsule:
      out.tube(p.half_height, p.radius);
      for (const btVector3& end : {btVector3(0, p.half_height, 0), btVector3(0, -p.half_height, 0)}) {
        out.circle(end, x, y, p.radius, 32);
        out.circle(end, z, y, p.radius, 32);
      }
      break;
    case ShapeType::Cylinder:
      out.tube(p.half_height, p.radius);
      break;
    case ShapeType::Cone: {
      const btVector3 apex(0, p.half_height, 0), base(0, -p.half_height, 0);
      out.circle(base, z, x, p.radius, 32);
      for (const btVector3& side : {x, -x, z, -z}) out.line(apex, base + side * p.radius);
      break;
    }
    case ShapeType::ConvexHull: {
      const auto* hull = static_cast<const btConvexHullShape*>(shape.shape.get());
      // Every pair of hull points closer than the hull's spread would be a
      // mess; the points are joined to their centre as a star instead.
      btVector3 centre(0, 0, 0);
      for (int i = 0; i < hull->getNumPoints(); ++i) centre += hull->getUnscaledPoints()[i];
      if (hull->getNumPoints() > 0) centre /= hull->getNumPoints();
      for (int i = 0; i < hull->getNumPoints(); ++i)
        out.line(centre, hull->getUnscaledPoints()[i] * hull->getLocalScaling());
      break;
    }
    case ShapeType::TriangleMesh:
    case ShapeType::HeightField: {
      // Only the triangles within reach of the view.
      const btTransform inv = out.pose().inverse();
      const btVector3 reach(kDebugReach, kDebugReach, kDebugReach);
      btVector3 lo = inv * view, hi = lo;
      for (int i = 0; i < 8; ++i) {
        const btVector3 corner = view + btVector3((i & 1) ? reach.x() : -reach.x(),
                                                  (i & 2) ? reach.y() : -reach.y(),
                                                  (i & 4) ? reach.z() : -reach.z());
        lo.setMin(inv * corner);
        hi.setMax(inv * corner);
      }
      TriangleLines lines(out);
      static_cast<const btConcaveShape*>(shape.shape.get())->processAllTriangles(&lines, lo, hi);
      break;
    }
  }
}

}  // namespace

void PhysicsWorld::debug_shapes(Vec3 view_position, std::vector<DebugLine>& lines) const {
  lines.clear();
  const Library& lib = *library_;
  const btVector3 view = to_bt(view_position);
  struct Near {
    float distance;
    uint32_t index;
  };
  std::vector<Near> near;
  for (uint32_t i = 0; i < lib.colliders.size(); ++i) {
    const ColliderSlot& c = lib.colliders[i];
    if (!c.live || !c.object) continue;
    btVector3 lo, hi;
    c.object->getCollisionShape()->getAabb(c.object->getWorldTransform(), lo, hi);
    const float d = box_distance(view, lo, hi);
    if (d <= kDebugReach) near.push_back({d, i});
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const Near& a, const Near& b) { return a.distance < b.distance; });
  for (const Near& n : near) {
    if (lines.size() >= kDebugLineLimit - 1) break;
    const ColliderSlot& c = lib.colliders[n.index];
    const BodySlot* body = c.parent ? &lib.bodies[*c.parent] : nullptr;
    if (body && !body->live) body = nullptr;
    Rgba color;
    if (c.user == kPlayerUserValue)
      color = kPlayerColor;
    else if (c.sensor)
      color = kSensorColor;
    else if (!body || body->type == BodyType::Fixed)
      color = kFixedColor;
    else if (body->type == BodyType::Kinematic)
      color = kKinematicColor;
    else
      color = kDynamicColor;
    Outline out(lines, c.object->getWorldTransform(), color, view);
    draw_shape(out, *c.shape, view);
  }
}

}  // namespace hv::engine
