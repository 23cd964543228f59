// The physics, terrain and lighting globals: rays into the lent physics
// world and the terrain, the ground's height and normal from the terrain
// view lent for the tick, gravity, the game speed, the walking player's
// footing and the lighting.

#include <cmath>
#include <optional>

#include "engine/core/engine.h"
#include "engine/sky/lighting_desc.h"
#include "engine/terrain/ground.h"
#include "engine/physics/world_queries.h"
#include "engine/terrain/terrain.h"
#include "json/read/read.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/entity_api.h"

namespace hv::play::api {
namespace {

// Pushes one nil and counts it as one result, for the ground queries that found nothing.
VmResult<int> physics_nil(Call& c) {
  c.push_nil();
  return 1;
}

// The hit's parts as eight values (the entity, or "terrain" or "player";
// the point; the normal; the distance), or nil.
VmResult<int> g_raycast(Call& c) {
  // need_arg runs ahead of each read_vec3, so a missing argument is reported by its own check
  // rather than by the vector conversion.
  if (auto ok = need_arg(c, 1); !ok) return std::unexpected(ok.error());
  auto from = read_vec3(c, 1);
  if (!from) return std::unexpected(from.error());
  if (auto ok = need_arg(c, 2); !ok) return std::unexpected(ok.error());
  auto dir = read_vec3(c, 2);
  if (!dir) return std::unexpected(dir.error());
  float max_distance = 1000;
  if (given(c, 3)) {
    auto m = read_number(c, 3);
    if (!m) return std::unexpected(m.error());
    max_distance = float(*m);
  }
  engine::Engine* world = lent_engine(c.vm());
  // The hit is held outside the borrow's block so that the pushes below run after the read borrow
  // has ended. Without an engine it stays empty and reads as a miss.
  std::optional<engine::RayHit> hit;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    hit = engine::cast_ray(world->physics, *from, *dir, max_distance, std::nullopt, false);
  }
  if (!hit) {
    c.push_nil();
    return 1;
  }
  if (hit->entity) {
    if (auto pushed = push_entity(c, *hit->entity); !pushed) return std::unexpected(pushed.error());
  } else {
    // A hit with no entity is the terrain when its flag is set; whatever remains is named the
    // player.
    c.push_string(hit->terrain ? "terrain" : "player");
  }
  for (float x : {hit->point.x, hit->point.y, hit->point.z, hit->normal.x, hit->normal.y, hit->normal.z})
    c.push_number(x);
  c.push_number(hit->distance);
  // The count must match the pushes above: 1 for what was hit, 3 for the point, 3 for the normal
  // and 1 for the distance. A miss returns a single nil instead.
  return 8;
}

// The global wraps the cast above in the V3 type's record builder.
luau::VmResult<luau::Value> raycast_global(luau::Vm& vm, std::string_view name) {
  // Builds the global in two steps: g_raycast becomes a VM function, then the Lua function
  // ray_hit_global is called with it and returns the function that scripts will call. A result
  // that is empty or not a function is refused here, while the global is being made.
  auto wrap = vector_lua_global(vm, "ray_hit_global");
  if (!wrap) return std::unexpected(wrap.error());
  auto cast = vm.new_function(std::string(name), g_raycast);
  if (!cast) return std::unexpected(cast.error());
  const luau::Value args[] = {*cast};
  auto made = vm.call(*wrap, args);
  if (!made) return std::unexpected(made.error());
  if (made->empty() || made->front().kind() != luau::Kind::Function) return luau::vm_fail("raycast: no function made");
  return made->front();
}

// x and z as 32-bit floats, read in that order.
VmResult<std::pair<float, float>> read_ground_point(const Call& c) {
  auto x = read_number(c, 1);
  if (!x) return std::unexpected(x.error());
  auto z = read_number(c, 2);
  if (!z) return std::unexpected(z.error());
  return std::pair{float(*x), float(*z)};
}

VmResult<int> g_terrain_height(Call& c) {
  auto p = read_ground_point(c);
  if (!p) return std::unexpected(p.error());
  engine::Engine* world = lent_engine(c.vm());
  std::optional<float> height;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    height = engine::terrain_height_at(world->terrain, p->first, p->second);
  }
  // No engine and no height at this point both come out as nil.
  if (!height) return physics_nil(c);
  return push_number(c, *height);
}

VmResult<int> g_terrain_normal(Call& c) {
  auto p = read_ground_point(c);
  if (!p) return std::unexpected(p.error());
  engine::Engine* world = lent_engine(c.vm());
  std::optional<engine::Vec3> normal;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    if (const engine::HeightGrid* grid = engine::built_heights(world->terrain)) {
      const float half = engine::half_extent(*grid);
      // The grid is a square centred on the origin with its edges included: with a half extent of
      // 50, x = -50 is accepted and x = 50.1 gives nil. A NaN coordinate fails the comparison and
      // gives nil too.
      if (std::abs(p->first) <= half && std::abs(p->second) <= half)
        normal = engine::ground_normal(*grid, p->first, p->second, world->terrain.detail.snapshot.get());
    }
  }
  if (!normal) return physics_nil(c);
  return push_vec3(c, *normal);
}

VmResult<int> g_gravity(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  // Without an engine the answer is 9.81 downward along Y, so a script still gets a usable vector.
  engine::Vec3 g{0, -9.81f, 0};
  if (world) {
    auto borrow = script_state(c.vm()).read();
    g = world->physics.gravity();
  }
  return push_vec3(c, g);
}

VmResult<int> g_set_gravity(Call& c) {
  auto v = read_vec3(c, 1);
  if (!v) return std::unexpected(v.error());
  // The squares are summed in double because they can overflow a float: 1e30 squared is 1e60, far
  // above the float maximum of about 3.4e38. The limit is on the length, not on each axis, so [0,
  // -1000, 0] passes while [800, -800, 0], about 1131 long, is refused.
  const double length = std::sqrt(double(v->x) * v->x + double(v->y) * v->y + double(v->z) * v->z);
  if (!(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z)) || !(length <= 1000))
    return luau::vm_fail("set_gravity: gravity must be finite and at most 1000 m/s\u00b2, not [" + float_text(v->x) +
                         ", " + float_text(v->y) + ", " + float_text(v->z) + "]");
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  // The vector was checked before this point, so a bad one is refused even without an engine,
  // while a good one is then accepted and has no effect.
  if (world) world->physics.set_gravity(*v);
  return 0;
}

VmResult<int> g_time_scale(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  float scale = 1;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    scale = world->time_scale;
  }
  return push_number(c, scale);
}

VmResult<int> g_set_time_scale(Call& c) {
  auto x = read_number(c, 1);
  if (!x) return std::unexpected(x.error());
  const float scale = float(*x);
  // The negated range also refuses NaN, which fails both comparisons. The test uses the narrowed
  // float on purpose: a script's 0.1 becomes exactly 0.1f and passes, whereas the double 0.1 is
  // slightly smaller than 0.1f and would be refused.
  if (!(scale >= 0.1f && scale <= 16.0f))
    return luau::vm_fail("time scale must be from 0.1 to 16, not " + float_text(scale));
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (world) world->time_scale = scale;
  return 0;
}

VmResult<int> g_grounded(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  bool grounded = false;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    // Only the one grounded state counts; each other character state, like a missing engine,
    // answers false.
    grounded = world->physics.player.state == engine::kCharacterGrounded;
  }
  return push_bool(c, grounded);
}

VmResult<int> g_lighting(Call& c) {
  auto map = read_map(c, 1);
  if (!map) return std::unexpected(map.error());
  // The map is parsed into a typed description before the borrow, so a malformed map is refused
  // without touching the lighting.
  Result<engine::LightingDesc> desc = json::read<engine::LightingDesc>(*map);
  if (!desc) return luau::vm_fail("lighting: " + desc.error().message);
  engine::Engine* world = lent_engine(c.vm());
  // A refused member leaves the whole lighting as it was, as the lighting
  // command does.
  Status done = [&]() -> Status {
    auto borrow = script_state(c.vm()).write();
    // Without an engine a well-formed description is accepted and dropped, as the gravity and time
    // scale setters do.
    if (!world) return {};
    return world->lighting.apply_patch(*desc);
  }();
  if (!done) return luau::vm_fail("lighting: " + done.error().message);
  return 0;
}

}  // namespace

void add_physics_globals(GlobalRows& globals) {
  // Raycast is the one row given as a LuaBody, because its function has to be built through the
  // VM; the other rows register their C++ function directly.
  globals.add({
      {"raycast", "raycast(from, dir, max?) -> map | ()", LuaBody{raycast_global}},
      {"terrain_height", "terrain_height(x, z) -> float | ()", g_terrain_height},
      {"terrain_normal", "terrain_normal(x, z) -> Vec3 | ()", g_terrain_normal},
      {"gravity", "gravity() -> Vec3", g_gravity},
      {"set_gravity", "set_gravity(v)", g_set_gravity},
      {"time_scale", "time_scale() -> float", g_time_scale},
      {"set_time_scale", "set_time_scale(x)", g_set_time_scale},
      {"grounded", "grounded() -> bool", g_grounded},
      {"lighting", "lighting(#{ sun_intensity, fog })", g_lighting},
  });
}

}  // namespace hv::play::api
