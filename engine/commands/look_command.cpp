/*
 * Projects the bounds of every visible entity through the camera and reports those that land on
 * the screen, with what hides each. run_look_command builds one View from the camera, and the
 * projection, the hiding rays and the centre ray all measure against it. Candidates are gathered
 * in full, then sorted, then cut to the limit; the ray per entity is cast only for those listed,
 * while total and more still speak of all of them.
 */
#include "engine/commands/look_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/commands/arg_helpers.h"
#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/desc/number_forms.h"
#include "engine/math/rotation.h"
#include "engine/physics/pose_math.h"
#include "engine/physics/world_queries.h"

namespace hv::engine {
namespace {

struct Candidate {
  EntityId id = 0;
  std::array<float, 4> box{};  // clamped: min x, min y, max x, max y; -1 to 1, y up
  float distance = 0;
  Vec3 center;
  // The share of the projected box that lies within the screen, 0 to 1.
  float on_screen = 0;
};

struct View {
  Vec3 eye, forward, right, up;
  float h = 1, aspect = 16.0f / 9.0f, near = 0;
};

json::Value r3(float v) { return f32_to_json(round3(v)); }

View view_of(const Engine& e) {
  const Camera& c = e.camera;
  View v;
  const float sy = std::sin(c.yaw), cy = std::cos(c.yaw), sp = std::sin(c.pitch), cp = std::cos(c.pitch);
  v.eye = c.position;
  // The three axes are perpendicular unit vectors, which lets project use plain dot products. Yaw
  // 0 and pitch 0 look along -z with +x to the right; a positive pitch looks up.
  v.forward = {-sy * cp, sp, -cy * cp};
  v.right = {cy, 0, -sy};
  v.up = {sy * sp, cp, cy * sp};
  // Half the view's height at depth 1, from a vertical field of view in radians; 90 degrees gives
  // 1.
  v.h = std::tan(c.fov / 2);
  // Until the view has a size, the 16:9 default stands, which also avoids dividing by zero.
  if (e.view_width != 0 && e.view_height != 0)
    v.aspect = static_cast<float>(e.view_width) / static_cast<float>(e.view_height);
  v.near = c.near_distance;
  return v;
}

std::optional<Candidate> project(const View& v, EntityId id, const EntityRecord& r, Vec3 lo, Vec3 hi,
                                 float max_distance) {
  auto world = [&](Vec3 local) {
    return r.position + rotate(r.rotation, Vec3{r.scale.x * local.x, r.scale.y * local.y, r.scale.z * local.z});
  };
  Candidate c;
  c.id = id;
  c.center = world((lo + hi) * 0.5f);
  c.distance = length(c.center - v.eye);
  // Written as a negation so that a NaN distance is dropped too.
  if (!(c.distance <= max_distance)) return std::nullopt;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  bool kept = false;
  for (int j = 0; j < 8; ++j) {
    const Vec3 corner{(j & 1) ? hi.x : lo.x, (j & 2) ? hi.y : lo.y, j >= 4 ? hi.z : lo.z};
    const Vec3 d = world(corner) - v.eye;
    const float depth = dot(d, v.forward);
    // Corners at or behind the near distance are left out, as dividing by a zero or negative depth
    // would blow up or mirror them. An entity partly behind the camera gets its box from the
    // remaining corners.
    if (!(depth > v.near)) continue;
    // With h 1 and aspect 2, a corner 4 to the right and 2 up at depth 4 lands at x 4 / 8 = 0.5
    // and y 2 / 4 = 0.5.
    const float x = dot(d, v.right) / (depth * v.h * v.aspect);
    const float y = dot(d, v.up) / (depth * v.h);
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
    kept = true;
  }
  if (!kept) return std::nullopt;
  const float full = std::max(x1 - x0, 1e-6f) * std::max(y1 - y0, 1e-6f);
  const float cx0 = std::clamp(x0, -1.0f, 1.0f), cx1 = std::clamp(x1, -1.0f, 1.0f);
  const float cy0 = std::clamp(y0, -1.0f, 1.0f), cy1 = std::clamp(y1, -1.0f, 1.0f);
  // A box wholly off one side clamps to zero width and is dropped here: x from 1.5 to 2 becomes 1
  // to 1.
  if (!(cx1 > cx0) || !(cy1 > cy0)) return std::nullopt;
  c.box = {cx0, cy0, cx1, cy1};
  // A box from x -3 to 1 that fits in y keeps 2 of its 4 units of width, so 0.5.
  c.on_screen = std::clamp((cx1 - cx0) * (cy1 - cy0) / full, 0.0f, 1.0f);
  return c;
}

json::Value hidden_by(const Engine& e, const View& v, const Candidate& c) {
  const Vec3 to = c.center - v.eye;
  const float len = length(to);
  // With the eye exactly on the centre there is no direction to normalise, so the ray gets a zero
  // one.
  const Vec3 dir = len > 0 && std::isfinite(len) ? to * (1.0f / len) : Vec3{};
  std::optional<RayHit> hit = cast_ray(e.physics, v.eye, dir, c.distance, std::nullopt, false);
  // The obstacle must be clearly nearer than the centre: for a centre at 10 m, nearer than 9.75 m.
  // A hit on the entity's own surface passes this test and is sorted out by id below.
  if (!hit || !(hit->distance < c.distance * 0.98f - 0.05f)) return {};
  if (hit->terrain) return "terrain";
  if (hit->entity && *hit->entity != c.id) return entity_ref_json(e.entities, *hit->entity);
  return {};
}

json::Value entity_item(const Engine& e, const View& v, const Candidate& c) {
  // From -1 to 1 with y up to 0 to 1 with y down, so the largest y becomes the top edge: 0.5 turns
  // into 0.25.
  const float x0 = (c.box[0] + 1) / 2, y0 = (1 - c.box[3]) / 2, x1 = (c.box[2] + 1) / 2, y1 = (1 - c.box[1]) / 2;
  json::Value item = json::Value::object();
  item.set("box", json::Value::array({r3(x0), r3(y0), r3(x1), r3(y1)}));
  item.set("center", json::Value::array({r3((x0 + x1) / 2), r3((y0 + y1) / 2)}));
  item.set("distance", r3(c.distance));
  item.set("hidden_by", hidden_by(e, v, c));
  item.set("id", c.id);
  const EntityRecord* r = e.entities.get(c.id);
  const auto& mesh_names = e.asset_names.meshes.names;
  const bool named = r && r->mesh < mesh_names.size() && !mesh_names[r->mesh].empty();
  item.set("mesh", named ? json::Value(mesh_names[r->mesh]) : json::Value());
  item.set("name", e.entities.name(c.id));
  item.set("on_screen", r3(c.on_screen));
  return item;
}

json::Value center_hit(const Engine& e, const View& v) {
  // This reach is fixed; the distance argument limits only the list of entities.
  std::optional<RayHit> hit = cast_ray(e.physics, v.eye, v.forward, 1000.0f, std::nullopt, false);
  if (!hit) return {};
  json::Value out = json::Value::object();
  out.set("distance", f32_to_json(hit->distance));
  out.set("id", hit->entity ? json::Value(*hit->entity) : json::Value());
  out.set("name", hit->entity ? json::Value(e.entities.name(*hit->entity)) : json::Value());
  out.set("point", vec3_to_json(hit->point));
  out.set("terrain", hit->terrain);
  return out;
}

}  // namespace

Result<json::Value> run_look_command(const Engine& engine, const json::Value& args) {
  uint64_t limit = 30;
  // A limit of another kind, such as a string, is ignored and leaves 30, whereas a bad distance
  // below is an error.
  if (const json::Value* l = args.find("limit"); l && l->kind() == json::Kind::PosInt) {
    limit = l->number().u;
    if (limit == 0 || limit > 500) return fail("limit must be from 1 to 500");
  }
  float max_distance = 200;
  if (const json::Value* d = args.find("distance"); d && !d->is_null()) {
    // A value that is not a number becomes 0 and so fails the same test as zero, negative and NaN
    // distances.
    const float m = d->is_number() ? static_cast<float>(d->as_double()) : 0.0f;
    if (!(m > 0)) return fail("distance must be meters above 0");
    max_distance = m;
  }
  // What the terrain made (its tiles, water, scatter) is left out unless asked for.
  const json::Value* props_arg = args.find("props");
  const bool props = props_arg && props_arg->is_bool() && props_arg->as_bool();
  const View v = view_of(engine);

  std::vector<Candidate> candidates;
  const auto ids = engine.entities.ids();
  const auto records = engine.entities.records();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const EntityRecord& r = records[i];
    if (!r.visible) continue;
    if (!props && made_by_terrain(engine, ids[i])) continue;
    // An entity without a mesh shape is measured as a unit cube, so it can still be listed.
    Vec3 lo{-0.5f, -0.5f, -0.5f}, hi{0.5f, 0.5f, 0.5f};
    if (r.mesh < engine.mesh_shapes.size() && engine.mesh_shapes[r.mesh]) {
      lo = engine.mesh_shapes[r.mesh]->bounds_min;
      hi = engine.mesh_shapes[r.mesh]->bounds_max;
    }
    if (std::optional<Candidate> c = project(v, ids[i], r, lo, hi, max_distance)) candidates.push_back(*c);
  }
  sort_look_items(candidates, [](const Candidate& c) { return c.distance; });

  json::Value visible = json::Value::array();
  const std::size_t listed = std::min<std::size_t>(candidates.size(), limit);
  for (std::size_t i = 0; i < listed; ++i) visible.push_back(entity_item(engine, v, candidates[i]));

  json::Value camera = json::Value::object();
  camera.set("aspect", f32_to_json(v.aspect));
  camera.set("forward", vec3_to_json(v.forward));
  camera.set("fov_deg", f32_to_json(engine.camera.fov * 57.29578f));
  camera.set("position", vec3_to_json(v.eye));
  json::Value out = json::Value::object();
  out.set("camera", std::move(camera));
  out.set("center", center_hit(engine, v));
  out.set("more", candidates.size() > listed);
  out.set("total", static_cast<uint64_t>(candidates.size()));
  out.set("visible", std::move(visible));
  return out;
}

}  // namespace hv::engine
