#include "engine/physics/shape_cache.h"

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

#include "engine/physics/bullet_library.h"
#include "engine/physics/pose_math.h"
#include "engine/world/mesh_shape.h"
#include "platform/threads/pool.h"

namespace hv::engine {

namespace {

// The library rounds convex shapes by a margin outside their points; the
// hull is shrunk by as much so that its outer size stays the mesh's.
constexpr double kHullMargin = 0.04;

struct HullData {
  std::vector<btVector3> points;  // hull vertices, unshrunk
  double volume = 0;
};

// The convex hull of the points; nothing when they span no volume.
std::optional<HullData> convex_hull(const std::vector<btVector3>& points) {
  if (points.size() < 4) return std::nullopt;
  btConvexHullComputer hull;
  hull.compute(&points[0].x(), static_cast<int>(sizeof(btVector3)),
               static_cast<int>(points.size()), 0, 0);
  if (hull.vertices.size() < 4 || hull.faces.size() < 4) return std::nullopt;
  HullData out;
  for (int i = 0; i < hull.vertices.size(); ++i) out.points.push_back(hull.vertices[i]);
  btVector3 centre(0, 0, 0);
  for (const btVector3& p : out.points) centre += p;
  centre /= static_cast<btScalar>(out.points.size());
  // Fan every face from its first vertex into tetrahedra with the centre.
  for (int f = 0; f < hull.faces.size(); ++f) {
    const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
    const btVector3& a = hull.vertices[first->getSourceVertex()];
    const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace();
    while (e->getTargetVertex() != first->getSourceVertex()) {
      const btVector3& b = hull.vertices[e->getSourceVertex()];
      const btVector3& c = hull.vertices[e->getTargetVertex()];
      out.volume += std::abs((a - centre).dot((b - centre).cross(c - centre))) / 6.0;
      e = e->getNextEdgeOfFace();
    }
  }
  if (!(out.volume > 1e-12)) return std::nullopt;
  return out;
}

SharedShape hull_shape(const std::vector<btVector3>& points) {
  std::optional<HullData> data = convex_hull(points);
  if (!data) return nullptr;
  btConvexHullComputer shrunk;
  const btScalar shift = shrunk.compute(&data->points[0].x(), static_cast<int>(sizeof(btVector3)),
                                        static_cast<int>(data->points.size()), kHullMargin, 0.25);
  auto shape = std::make_shared<ColliderShape>();
  shape->type = ShapeType::ConvexHull;
  shape->volume = data->volume;
  auto hull = std::make_unique<btConvexHullShape>();
  if (shift > 0 && shrunk.vertices.size() >= 4) {
    for (int i = 0; i < shrunk.vertices.size(); ++i) hull->addPoint(shrunk.vertices[i], false);
    hull->setMargin(shift);
  } else {
    for (const btVector3& p : data->points) hull->addPoint(p, false);
    hull->setMargin(0.001);
  }
  hull->recalcLocalAabb();
  shape->hull_points = std::move(data->points);
  shape->shape = std::move(hull);
  return shape;
}

SharedShape triangle_mesh_shape(const std::shared_ptr<const MeshShape>& mesh) {
  const size_t vertex_count = mesh->positions.size();
  if (mesh->triangles.empty() || mesh->triangles.size() > INT_MAX / 3 || vertex_count > INT_MAX)
    return nullptr;
  for (const auto& t : mesh->triangles)
    if (t[0] >= vertex_count || t[1] >= vertex_count || t[2] >= vertex_count) return nullptr;
  auto shape = std::make_shared<ColliderShape>();
  shape->type = ShapeType::TriangleMesh;
  shape->mesh = mesh;
  // The library reads the cached mesh asset in place; the shape keeps it alive.
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(mesh->triangles.size());
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->triangles.data());
  part.m_triangleIndexStride = static_cast<int>(sizeof(mesh->triangles[0]));
  part.m_indexType = PHY_INTEGER;
  part.m_numVertices = static_cast<int>(vertex_count);
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
  part.m_vertexStride = static_cast<int>(sizeof(Vec3));
  part.m_vertexType = PHY_FLOAT;
  shape->mesh_interface = std::make_unique<btTriangleIndexVertexArray>();
  shape->mesh_interface->addIndexedMesh(part, PHY_INTEGER);
  shape->shape = std::make_unique<btBvhTriangleMeshShape>(shape->mesh_interface.get(), true, true);
  return shape;
}

}  // namespace

SharedShape build_mesh_collider_shape(const std::shared_ptr<const MeshShape>& mesh, bool convex) {
  if (!mesh || mesh->positions.size() < 4) return nullptr;
  for (const Vec3& p : mesh->positions)
    if (!finite(p)) return nullptr;
  if (!convex) return triangle_mesh_shape(mesh);
  std::vector<btVector3> points;
  points.reserve(mesh->positions.size());
  for (const Vec3& p : mesh->positions) points.push_back(to_bt(p));
  return hull_shape(points);
}

SharedShape scale_collider_shape(const SharedShape& shape, Vec3 s) {
  if (!shape) return nullptr;
  if (shape->type == ShapeType::ConvexHull) {
    std::vector<btVector3> points = shape->hull_points;
    for (btVector3& p : points) p *= to_bt(s);
    return hull_shape(points);
  }
  if (shape->type == ShapeType::TriangleMesh) {
    auto scaled = std::make_shared<ColliderShape>();
    scaled->type = ShapeType::TriangleMesh;
    scaled->base = shape;
    auto* bvh = static_cast<btBvhTriangleMeshShape*>(shape->shape.get());
    scaled->shape = std::make_unique<btScaledBvhTriangleMeshShape>(bvh, to_bt(s));
    return scaled;
  }
  return nullptr;
}

std::vector<SharedShape> prepare_mesh_shapes(ShapeCaches& caches,
                                             std::span<const MeshShapeRequest> requests) {
  // Unscaled shapes the cache lacks, each built once, in parallel.
  std::vector<MeshShapeKey> mesh_keys;
  std::vector<std::shared_ptr<const MeshShape>> mesh_assets;
  {
    std::unordered_set<MeshShapeKey, ShapeKeyHash> wanted;
    for (const MeshShapeRequest& r : requests) {
      const MeshShapeKey key{r.mesh.get(), r.convex};
      if (!caches.mesh.contains(key) && wanted.insert(key).second) {
        mesh_keys.push_back(key);
        mesh_assets.push_back(r.mesh);
      }
    }
  }
  if (!mesh_keys.empty()) {
    std::vector<SharedShape> built(mesh_keys.size());
    global_pool().parallel_for(mesh_keys.size(), 1, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        built[i] = build_mesh_collider_shape(mesh_assets[i], mesh_keys[i].convex);
    });
    for (size_t i = 0; i < mesh_keys.size(); ++i)
      caches.mesh[mesh_keys[i]] = {mesh_assets[i], std::move(built[i])};
  }

  // Scaled copies the cache lacks; the cache is emptied whole when the
  // new ones would take it past its bound.
  std::vector<ScaledShapeKey> scaled_keys;
  {
    std::unordered_set<ScaledShapeKey, ShapeKeyHash> wanted;
    for (const MeshShapeRequest& r : requests) {
      const ScaledShapeKey key{r.mesh.get(), r.convex, r.scale};
      if (!caches.scaled.contains(key) && wanted.insert(key).second) scaled_keys.push_back(key);
    }
  }
  if (!scaled_keys.empty()) {
    if (scaled_keys.size() + caches.scaled.size() > kScaledShapeLimit) caches.scaled.clear();
    std::vector<SharedShape> bases(scaled_keys.size()), scaled(scaled_keys.size());
    for (size_t i = 0; i < scaled_keys.size(); ++i)
      bases[i] = caches.mesh[{scaled_keys[i].geometry, scaled_keys[i].convex}].shape;
    global_pool().parallel_for(scaled_keys.size(), 1, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        scaled[i] = scale_collider_shape(bases[i], scaled_keys[i].scale);
    });
    for (size_t i = 0; i < scaled_keys.size(); ++i)
      caches.scaled[scaled_keys[i]] = std::move(scaled[i]);
  }

  // Each request's shape, in order.
  std::vector<SharedShape> out;
  out.reserve(requests.size());
  for (const MeshShapeRequest& r : requests) {
    const auto it = caches.scaled.find({r.mesh.get(), r.convex, r.scale});
    out.push_back(it == caches.scaled.end() ? nullptr : it->second);
  }
  return out;
}

void prune_shape_caches(ShapeCaches& caches) {
  const size_t before = caches.mesh.size();
  // A triangle mesh reads the asset in place and holds it too; that hold is
  // the cache's own.
  std::erase_if(caches.mesh, [](const auto& item) {
    const MeshShapeEntry& e = item.second;
    const long own = 1 + (e.shape && e.shape->mesh == e.asset ? 1 : 0);
    return e.asset.use_count() <= own;
  });
  if (caches.mesh.size() == before) return;
  std::erase_if(caches.scaled, [&](const auto& item) {
    return !caches.mesh.contains({item.first.geometry, item.first.convex});
  });
}

}  // namespace hv::engine
