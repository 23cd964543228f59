// Entities are the truth: once per tick every entity with a body is compared
// with what its last sync recorded, and bodies are created, rebuilt, moved or
// removed to match.

#include <variant>

#include "engine/physics/collider_shapes.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/pose_math.h"
#include "engine/world/entity_table.h"
#include "engine/world/mesh_shape.h"

namespace hv::engine {

namespace {

// Any field whose change needs a new body; floats compare as numbers.
bool structure_differs(const EntityRecord& r, const PhysicsEntry& e, const MeshShape* mesh) {
  return r.mass != e.mass || r.friction != e.friction || r.bounce != e.bounce ||
         r.sensor != e.sensor || r.lock_rotation != e.lock_rotation || r.body != e.body_kind ||
         r.shape != e.shape || r.mesh != e.mesh || r.scale.x != e.scale.x ||
         r.scale.y != e.scale.y || r.scale.z != e.scale.z || mesh != e.mesh_asset.get();
}

bool pose_differs(const EntityRecord& r, const PhysicsEntry& e) {
  return r.position.x != e.position.x || r.position.y != e.position.y ||
         r.position.z != e.position.z || r.rotation.x != e.rotation.x ||
         r.rotation.y != e.rotation.y || r.rotation.z != e.rotation.z ||
         r.rotation.w != e.rotation.w;
}

BodyType body_type_of(BodyKind kind) {
  switch (kind) {
    case BodyKind::Dynamic: return BodyType::Dynamic;
    case BodyKind::Kinematic:
    case BodyKind::Character: return BodyType::Kinematic;
    default: return BodyType::Fixed;
  }
}

struct Rebuild {
  EntityId id;
  size_t position;  // in the entity table
  std::shared_ptr<const MeshShape> mesh;
  EntityShapePlan plan;
  SharedShape shape;
};

}  // namespace

void PhysicsWorld::sync_and_step(const EntityTable& entities,
                                 std::span<const std::shared_ptr<const MeshShape>> meshes) {
  const uint64_t mark = ++syncs_;
  const auto records = entities.records();
  const auto ids = entities.ids();

  // Scan, moving what only moved.
  std::vector<Rebuild> rebuild;
  size_t seen = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const EntityRecord& r = records[i];
    if (r.body == BodyKind::None) continue;
    const EntityId id = ids[i];
    const auto it = entries.find(id);
    if (it != entries.end()) {
      it->second.seen = mark;
      ++seen;
    }
    // Present but left as it is: a mesh outside the table, or a transform
    // the library could not take (a NaN would reach it every tick).
    if (r.mesh >= meshes.size() || !meshes[r.mesh]) continue;
    if (!finite(r.position) || !finite(r.rotation) || !finite(r.scale)) continue;
    const std::shared_ptr<const MeshShape>& mesh = meshes[r.mesh];
    if (it == entries.end() || structure_differs(r, it->second, mesh.get())) {
      rebuild.push_back({id, i, mesh, {}, nullptr});
      continue;
    }
    PhysicsEntry& e = it->second;
    if (!pose_differs(r, e)) continue;
    mark_changed_region(e.body);
    if (r.body == BodyKind::Kinematic || r.body == BodyKind::Character)
      set_next_kinematic_pose(e.body, r.position, r.rotation);
    else
      place_body(e.body, r.position, r.rotation, r.body != BodyKind::Static);
    e.position = r.position;
    e.rotation = r.rotation;
    mark_changed_region(e.body);
  }

  // Mesh shapes for the rebuilds that need one, built together.
  std::vector<MeshShapeRequest> requests;
  std::vector<size_t> requesters;
  for (size_t k = 0; k < rebuild.size(); ++k) {
    Rebuild& rb = rebuild[k];
    const EntityRecord& r = records[rb.position];
    rb.plan = plan_entity_shape(r.body, r.shape, r.mesh, rb.mesh->bounds_min, rb.mesh->bounds_max,
                                r.scale);
    if (const auto* need = std::get_if<MeshShapeNeed>(&rb.plan.shape)) {
      requests.push_back({rb.mesh, need->convex, need->scale});
      requesters.push_back(k);
    } else {
      rb.shape = make_primitive_shape(std::get<PrimitiveShape>(rb.plan.shape));
    }
  }
  if (!requests.empty()) {
    std::vector<SharedShape> shapes = prepare_mesh_shapes(shape_caches, requests);
    for (size_t k = 0; k < requesters.size(); ++k) rebuild[requesters[k]].shape = shapes[k];
  }

  // Rebuild.
  for (Rebuild& rb : rebuild) {
    const EntityRecord& r = records[rb.position];
    const Vec3 old_velocity = linear_velocity(rb.id);
    if (const auto it = entries.find(rb.id); it != entries.end()) {
      mark_changed_region(it->second.body);
      remove_body(it->second.body);
      entries.erase(it);
      --seen;
    }
    if (!rb.shape) continue;  // a mesh that gives no shape: no body until it changes

    BodyDesc body;
    body.type = body_type_of(r.body);
    body.position = r.position;
    body.rotation = r.rotation;
    body.lock_rotation = r.lock_rotation;
    body.ccd = r.body == BodyKind::Dynamic;
    body.user = UserValue::entity(rb.id);
    const BodyHandle handle = create_body(body);

    ColliderDesc collider;
    collider.shape = rb.shape;
    collider.translation = rb.plan.translation;
    collider.friction = r.friction;
    collider.restitution = r.bounce;
    collider.sensor = r.sensor;
    if (r.body == BodyKind::Dynamic && r.mass > 0) collider.mass = r.mass;
    collider.collision_events = true;
    collider.user = UserValue::entity(rb.id);
    const std::optional<ColliderHandle> col = insert_collider(collider, handle);
    mark_changed_region(handle);
    if (r.body == BodyKind::Dynamic && old_velocity != Vec3{}) set_body_velocity(handle, old_velocity);
    added_bodies.push_back(handle);

    PhysicsEntry e;
    e.body = handle;
    e.collider = col.value_or(ColliderHandle{});
    e.rotation = r.rotation;
    e.position = r.position;
    e.scale = r.scale;
    e.mesh = r.mesh;
    e.mesh_asset = rb.mesh;
    e.mass = r.mass;
    e.friction = r.friction;
    e.bounce = r.bounce;
    e.shape = r.shape;
    e.body_kind = r.body;
    e.sensor = r.sensor;
    e.lock_rotation = r.lock_rotation;
    e.seen = mark;
    if (r.body == BodyKind::Character) {
      CharacterPart part;
      part.shape = rb.shape;
      part.local_translation = rb.plan.translation;
      part.ground_position = r.position;
      e.character = std::move(part);
    }
    entries.emplace(rb.id, std::move(e));
    ++seen;
  }

  // Remove what was not seen. When every entry was seen there is
  // nothing to look for.
  bool removed = false;
  for (auto it = entries.begin(); seen < entries.size() && it != entries.end();) {
    if (it->second.seen == mark) {
      ++it;
      continue;
    }
    mark_changed_region(it->second.body);
    remove_body(it->second.body);
    it = entries.erase(it);
    removed = true;
  }

  // The rebuild list lets go of its meshes first, so that a mesh only
  // the cache still holds can be pruned now.
  const bool rebuilt = !rebuild.empty();
  rebuild.clear();
  requests.clear();
  if (rebuilt || removed) prune_shape_caches(shape_caches);
  sync_joints(entities);
}

}  // namespace hv::engine
