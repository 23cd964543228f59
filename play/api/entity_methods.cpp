// The entity methods' dispatcher and the methods that turn, face, measure,
// cast rays from, push, remove and attach an entity. The dispatcher knows
// every entity method of the API reference; one without a body in this
// build answers "<name> is not available in this build yet".

#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/anim/anim_state.h"
#include "engine/anim/attach.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "engine/physics/world_queries.h"
#include "play/api/entity_api.h"
#include "play/script/api_reference.h"
#include "play/script/host_records.h"

namespace hv::play::api {
namespace {

using engine::Quat;
using engine::Vec3;

// The Hamilton product a * b, with w as the last component. Applied to a vector, the result turns
// it by b first and then by a, so the order of the arguments matters.
Quat multiply(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat normalized(Quat q) {
  float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as a negation so that NaN is caught along with zero. The isfinite test catches lengths
  // that overflowed, and either case gives the identity instead of a division that would spread
  // bad numbers.
  if (!(len > 0) || !std::isfinite(len)) return {};
  return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// The unit rotation whose axes are x = s, y = u, z = -f.
Quat quat_from_axes(Vec3 s, Vec3 u, Vec3 b) {
  // The diagonal of the matrix whose columns are s, u and b.
  float m00 = s.x, m11 = u.y, m22 = b.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch takes the root for a component that is large enough to divide by, so k stays well
  // away from zero. Unmoved axes have trace 3, so k = 4 and w = 1. A half turn about Y has trace
  // -1 and m11 = 1, so the third branch gives k = 4 and y = 1.
  if (trace > 0) {
    float k = std::sqrt(trace + 1.0f) * 2;
    q = {(u.z - b.y) / k, (b.x - s.z) / k, (s.y - u.x) / k, 0.25f * k};
  } else if (m00 > m11 && m00 > m22) {
    float k = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * k, (u.x + s.y) / k, (b.x + s.z) / k, (u.z - b.y) / k};
  } else if (m11 > m22) {
    float k = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(u.x + s.y) / k, 0.25f * k, (b.y + u.z) / k, (b.x - s.z) / k};
  } else {
    float k = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(b.x + s.z) / k, (b.y + u.z) / k, 0.25f * k, (s.y - u.x) / k};
  }
  return normalized(q);
}

// For names the API reference lists but that have no body here; a name it doesn't list gets "no
// method" from ent_call_method instead.
std::unexpected<luau::VmError> not_available(std::string_view name) {
  return luau::vm_fail(std::string(name) + " is not available in this build yet");
}

VmResult<Vec3> vec_arg(const Call& c, int i) { return method_vec3(c, i); }

VmResult<int> none() { return 0; }

// The new turn is multiplied on the right, so the degrees are about the entity's own axes, not the
// world's. Normalizing each time keeps rounding from building up over many turns. A removed entity
// is left alone without an error.
VmResult<int> method_turn(Call& c, engine::EntityId id) {
  auto d = vec_arg(c, 1);
  if (!d) return std::unexpected(d.error());
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (engine::EntityRecord* r = world ? world->entities.get_mut(id) : nullptr)
    r->rotation = normalized(multiply(r->rotation, engine::quat_from_euler_degrees({d->x, d->y, d->z})));
  return none();
}

VmResult<int> method_look_at(Call& c, engine::EntityId id) {
  auto p = vec_arg(c, 1);
  if (!p) return std::unexpected(p.error());
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  engine::EntityRecord* r = world ? world->entities.get_mut(id) : nullptr;
  if (!r) return none();
  Vec3 d = *p - r->position;
  float len2 = engine::dot(d, d);
  // A target closer than 0.0001 units gives no usable direction, so the rotation stays as it is;
  // the negated test also stops a NaN distance.
  if (!(len2 > 1e-8f)) return none();
  float len = std::sqrt(len2);
  Vec3 f = d * (1.0f / len);
  // Within about 2.6 degrees of straight up or down, the cross product with +Y would shrink toward
  // zero, so +Z serves as the reference instead.
  Vec3 up = std::fabs(d.y) / len > 0.999f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  Vec3 s = engine::normalize(engine::cross(f, up));
  // Recomputed from s and f because `up` is only a reference and is seldom at right angles to f.
  Vec3 u = engine::cross(s, f);
  // Entities face along -Z, so the Z axis is the reversed direction. A target straight along -Z
  // gives s = +X and u = +Y, which is the identity.
  r->rotation = quat_from_axes(s, u, -f);
  return none();
}

VmResult<int> method_align_up(Call& c, engine::EntityId id) {
  auto n = vec_arg(c, 1);
  if (!n) return std::unexpected(n.error());
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  // Replaces the whole rotation, so any heading the entity had about its up axis is lost.
  if (engine::EntityRecord* r = world ? world->entities.get_mut(id) : nullptr) r->rotation = rotation_from_up(*n);
  return none();
}

VmResult<int> method_distance(Call& c, engine::EntityId id) {
  if (auto ok = need_arg(c, 1); !ok) return std::unexpected(ok.error());
  std::optional<engine::EntityId> other;
  std::optional<Vec3> point;
  // An entity is tried first and a point second, so an argument that is neither reports the vector
  // reader's error.
  if (auto e = read_entity(c, 1)) {
    other = *e;
  } else {
    auto v = read_vec3(c, 1);
    if (!v) return std::unexpected(v.error());
    point = *v;
  }
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).read();
  const engine::EntityRecord* a = world ? world->entities.get(id) : nullptr;
  const engine::EntityRecord* b = world && other ? world->entities.get(*other) : nullptr;
  // A removed entity on either side is infinitely far away, so a script's test such as distance <
  // 5 is simply false and needs no check of its own.
  if (!a || (other && !b)) return push_number(c, std::numeric_limits<double>::infinity());
  Vec3 d = a->position - (other ? b->position : *point);
  return push_number(c, std::sqrt((d.x * d.x + d.y * d.y) + d.z * d.z));
}

VmResult<int> method_raycast(Call& c, engine::EntityId id) {
  auto dir = vec_arg(c, 1);
  if (!dir) return std::unexpected(dir.error());
  float max_distance = 1000;
  if (given(c, 2)) {
    auto m = read_number(c, 2);
    if (!m) return std::unexpected(m.error());
    max_distance = float(*m);
  }
  engine::Engine* world = lent_engine(c.vm());
  // Stays empty when the entity or the world is gone, so the script gets nil, the same as for a
  // ray that meets nothing.
  std::optional<engine::RayHit> hit;
  {
    auto borrow = script_state(c.vm()).read();
    const engine::EntityRecord* r = world ? world->entities.get(id) : nullptr;
    if (r) hit = engine::cast_ray(world->physics, r->position, *dir, max_distance, id, false);
  }
  return push_ray_hit(c, hit);
}

VmResult<int> method_push(Call& c, engine::EntityId id) {
  auto impulse = vec_arg(c, 1);
  if (!impulse) return std::unexpected(impulse.error());
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  const engine::EntityRecord* r = world ? world->entities.get(id) : nullptr;
  // A removed entity, or a call without a lent world, fails with this same message. The test also
  // makes sure `world` is not null below.
  if (!r || r->body != engine::BodyKind::Dynamic)
    return luau::vm_fail("push needs a dynamic body; set this.body = \"dynamic\"");
  // The impulse is only queued here, so the entity's record is unchanged when the call returns.
  world->physics.impulse_requests.push_back({id, *impulse});
  return none();
}

VmResult<int> method_remove(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (world) world->entities.swap_remove(id);
  return none();
}

VmResult<int> method_attach_to(Call& c, engine::EntityId id) {
  if (auto ok = need_arg(c, 1); !ok) return std::unexpected(ok.error());
  auto parent = read_entity(c, 1);
  if (!parent) return std::unexpected(parent.error());
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  // Only the entity being attached is checked here; the parent's id goes to engine::attach_to,
  // whose failure becomes the script error.
  if (!world || !world->entities.get(id)) return luau::vm_fail("attach_to: the entity was removed");
  if (Status s = engine::attach_to(world->anim.attachments, world->entities, id, *parent); !s)
    return luau::vm_fail(s.error().message);
  return none();
}

VmResult<int> method_detach(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  // Remains false without a lent world, so detaching then answers false and doesn't fail.
  bool was = false;
  {
    auto borrow = script_state(c.vm()).write();
    if (world) was = engine::detach_entity(world->anim.attachments, id);
  }
  return push_bool(c, was);
}

}  // namespace

VmResult<int> push_ray_hit(Call& c, const std::optional<engine::RayHit>& hit) {
  if (!hit) {
    c.push_nil();
    return 1;
  }
  if (hit->entity) {
    if (auto pushed = push_entity(c, *hit->entity); !pushed) return std::unexpected(pushed.error());
  } else {
    c.push_string(hit->terrain ? "terrain" : "player");
  }
  // Pushes the point and then the normal. The four values must go on in the order of kKeys below,
  // since push_record pairs them with the names by position.
  for (Vec3 v : {hit->point, hit->normal})
    if (auto pushed = push_vec3(c, v); !pushed) return std::unexpected(pushed.error());
  c.push_number(hit->distance);
  static constexpr std::string_view kKeys[] = {"entity", "point", "normal", "distance"};
  c.push_record(kKeys);
  return 1;
}

VmResult<std::string> method_string(const Call& c, int i) {
  if (auto ok = need_arg(c, i); !ok) return std::unexpected(ok.error());
  return read_string(c, i);
}

VmResult<double> method_number(const Call& c, int i) {
  if (auto ok = need_arg(c, i); !ok) return std::unexpected(ok.error());
  return read_number(c, i);
}

VmResult<Vec3> method_vec3(const Call& c, int i) {
  if (auto ok = need_arg(c, i); !ok) return std::unexpected(ok.error());
  return read_vec3(c, i);
}

VmResult<engine::EntityId> method_entity(const Call& c, int i) {
  if (auto ok = need_arg(c, i); !ok) return std::unexpected(ok.error());
  return read_entity(c, i);
}

// Takes no borrow of the script state, so a caller must take its own before it uses the world, and
// should not keep the pointer beyond the call.
VmResult<engine::Engine*> live_entity(luau::Vm& vm, engine::EntityId id, std::string_view method) {
  engine::Engine* world = lent_engine(vm);
  if (!world || !world->entities.get(id)) return method_fail(method, "the entity was removed");
  return world;
}

std::unexpected<luau::VmError> method_fail(std::string_view method, std::string_view message) {
  return luau::vm_fail(std::string(method) + ": " + std::string(message));
}

// Gives q * v * conjugate(q) with two cross products; q must have unit length, or the result is
// scaled too. A quarter turn about Y, (0, 0.7071, 0, 0.7071), takes (1, 0, 0) to (0, 0, -1).
Vec3 rotate(Quat q, Vec3 v) {
  Vec3 u{q.x, q.y, q.z};
  Vec3 t = engine::cross(u, v) * 2.0f;
  return v + t * q.w + engine::cross(u, t);
}

Quat rotation_from_up(Vec3 n) {
  float len = std::sqrt((n.x * n.x + n.y * n.y) + n.z * n.z);
  if (!(len > 0) || !std::isfinite(len)) return {};
  Vec3 u = n * (1.0f / len);
  if (u.y > 0.99999976f) return {};
  // Straight down has no single shortest rotation, and the formula below would give all zeros
  // there, so a fixed half turn about Z is used.
  if (u.y < -0.99999976f) return {0, 0, -1, -4.37e-8f};
  // The vector part is the cross product of +Y and u, and w is 1 plus their dot product;
  // normalizing that gives the half angle without trigonometry. For u = +X it is (0, 0, -1, 1)
  // before normalizing, a turn of -90 degrees about Z.
  return normalized({u.z, 0, -u.x, 1 + u.y});
}

void add_transform_methods(EntityMethodRows& methods) {
  methods.add({
      {"turn", "e.turn(vec3(pitch, yaw, roll))", method_turn},
      {"look_at", "e.look_at(point)", method_look_at},
      {"align_up", "e.align_up(normal)", method_align_up},
      {"distance", "a.distance(b) -> float", method_distance},
      {"raycast", "raycast(from, dir, max?) -> map | ()", method_raycast},
      {"push", "e.push(impulse)", method_push},
      {"remove", "remove(e)", method_remove},
      {"attach_to", "e.attach_to(parent)", method_attach_to},
      {"detach", "e.detach() -> bool", method_detach},
  });
}

namespace {

// Every entity method of the reference with this build's body, or null
// while it has none.
const std::unordered_map<std::string_view, EntityMethodBody>& method_bodies() {
  // Built on the first call and kept for the rest of the run. The keys are views of the reference
  // rows' names, so that text must live as long as the map.
  static const auto bodies = [] {
    std::unordered_map<std::string_view, EntityMethodBody> by_name;
    for (const ApiEntry& row : api_reference()) {
      if (!used_as_entity_method(row.use)) continue;
      const EntityMethod* method = entity_methods().find(row.name);
      // A missing body is stored as null and not left out, which lets the dispatcher tell a known
      // method without a body from an unknown name.
      by_name.emplace(row.name, method ? method->body : nullptr);
    }
    return by_name;
  }();
  return bodies;
}

}  // namespace

// Also true for names whose body is null, so such a method can be looked up on an entity and fails
// only when it is called.
bool is_entity_method(std::string_view name) { return method_bodies().contains(name); }

VmResult<int> ent_call_method(Call& c, engine::EntityId id, std::string_view name) {
  auto it = method_bodies().find(name);
  if (it == method_bodies().end()) return luau::vm_fail("no method " + std::string(name));
  if (!it->second) return not_available(name);
  return it->second(c, id);
}

}  // namespace hv::play::api
