// The planet methods: the ground and the tiles of an entity whose model has
// a planet or hex_planet part, in world space, and placing other entities on
// it. A planet's geometry is built on its model's first query and kept in
// the script state's planet table for every entity showing that model.

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/anim/model_playback.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "engine/mesh/globe.h"
#include "engine/mesh/hexsphere.h"
#include "play/api/entity_api.h"

namespace hv::play::api {
namespace {

using engine::Mat4;
using engine::Vec3;

// The names are looked up by the numeric value of engine::Biome, so their order must follow the
// enum's. A reordered enum would give scripts wrong names without any error.
constexpr std::string_view kBiomeNames[] = {"deep_water", "water", "ice",      "sand", "grass",
                                            "forest",     "desert", "mountain", "snow", "river"};

std::string_view planet_biome_name(engine::Biome b) {
  const auto i = static_cast<std::size_t>(b);
  // A value past the end of the table falls back to the first name instead of reading out of
  // bounds.
  return i < std::size(kBiomeNames) ? kBiomeNames[i] : "deep_water";
}

// The biome named "ice" is not in this set, so an ice tile reports water as false. Only hex
// planets are judged here; a globe brings its own water flag.
bool planet_is_water_biome(engine::Biome b) {
  return b == engine::Biome::DeepWater || b == engine::Biome::Water || b == engine::Biome::River;
}

// Points are column vectors, so the product applies b first and a second.
Mat4 planet_mat_mul(const Mat4& a, const Mat4& b) {
  Mat4 out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.at(r, k) * b.at(k, c);
      out.at(r, c) = sum;
    }
  return out;
}

// Treats p as having a fourth coordinate of 1, so the translation column is added. The bottom row
// is not read, which suits the affine matrices used here.
Vec3 planet_apply_point(const Mat4& m, Vec3 p) {
  return {m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3),
          m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3),
          m.at(2, 0) * p.x + m.at(2, 1) * p.y + m.at(2, 2) * p.z + m.at(2, 3)};
}

// Leaves out the translation column, since a direction has no position. Scale still changes the
// length, so callers that need a unit vector normalise the result.
Vec3 planet_apply_direction(const Mat4& m, Vec3 v) {
  return {m.at(0, 0) * v.x + m.at(0, 1) * v.y + m.at(0, 2) * v.z,
          m.at(1, 0) * v.x + m.at(1, 1) * v.y + m.at(1, 2) * v.z,
          m.at(2, 0) * v.x + m.at(2, 1) * v.y + m.at(2, 2) * v.z};
}

// Normals go through the inverse transpose of the 3 x 3 part.
Vec3 planet_apply_normal(const Mat4& inverse, Vec3 n) {
  // The caller passes the inverse, and the swapped indices read it as its transpose. This keeps
  // normals square to the surface under uneven scale. With scale (2, 1, 1), the normal (1, 1, 0)
  // becomes (0.5, 1, 0) and the tangent (1, -1, 0) becomes (2, -1, 0); their dot product is 1 - 1
  // = 0. The ordinary matrix would give (2, 1, 0) and a dot product of 3. The result is not of
  // unit length.
  return {inverse.at(0, 0) * n.x + inverse.at(1, 0) * n.y + inverse.at(2, 0) * n.z,
          inverse.at(0, 1) * n.x + inverse.at(1, 1) * n.y + inverse.at(2, 1) * n.z,
          inverse.at(0, 2) * n.x + inverse.at(1, 2) * n.y + inverse.at(2, 2) * n.z};
}

// A unit vector, or (0, 0, 0) when v cannot be normalised.
Vec3 planet_unit_or_zero(Vec3 v) {
  const float len = engine::length(v);
  // Written as a negation so that a NaN length is refused along with zero.
  if (!(len > 0) || !std::isfinite(len)) return {};
  return v * (1.0f / len);
}

bool planet_finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Translation by the position, then the rotation, then the scale per axis.
Mat4 planet_entity_matrix(const engine::EntityRecord& r) {
  // Each column is where one of the entity's own unit axes ends up, so the scale acts along those
  // axes before they are turned. The bottom row is left as a new Mat4 has it.
  const Vec3 axes[3] = {rotate(r.rotation, {1, 0, 0}) * r.scale.x, rotate(r.rotation, {0, 1, 0}) * r.scale.y,
                        rotate(r.rotation, {0, 0, 1}) * r.scale.z};
  Mat4 m;
  for (int c = 0; c < 3; ++c) {
    m.at(0, c) = axes[c].x;
    m.at(1, c) = axes[c].y;
    m.at(2, c) = axes[c].z;
  }
  m.at(0, 3) = r.position.x;
  m.at(1, 3) = r.position.y;
  m.at(2, 3) = r.position.z;
  return m;
}

// One planet as a query sees it: its geometry, kept alive while the call
// runs, and its world matrix with the inverse.
struct PlanetView {
  std::shared_ptr<const PlanetSurface> surface;
  engine::PlanetKind kind = engine::PlanetKind::Smooth;
  // m takes planet space to world space and inverse takes world space back. Queries convert their
  // input with inverse, work on the shared geometry in planet space, and convert the answer with
  // m.
  Mat4 m, inverse;

  // Null when the surface is not a hex planet. The queries for both kinds test this first and
  // dereference globe() only when it is null; the tile functions dereference it outright and so
  // need a view from hex_planet_of.
  const engine::HexPlanet* hex() const { return std::get_if<engine::HexPlanet>(surface.get()); }
  const engine::Globe* globe() const { return std::get_if<engine::Globe>(surface.get()); }
};

// The planet lookup, under the caller's exclusive borrow.
Result<PlanetView> planet_of(engine::Engine* world, ScriptState& state, engine::EntityId id, std::string_view method) {
  // A missing engine and a removed entity end in the same error, so a view that is returned
  // implies a valid engine.
  const engine::EntityRecord* r = world ? world->entities.get(id) : nullptr;
  if (!r) return fail(std::string(method) + ": the entity was removed");
  std::string mesh(engine::mesh_name_of(world->asset_names, *r));
  // Gives the error below something to print when the entity has no mesh name.
  if (mesh.empty()) mesh = "?";
  auto entry = state.planets.find(mesh);
  if (entry == state.planets.end())
    return fail(std::string(method) + ": the entity's mesh " + mesh +
                " is not a model with a planet or hex_planet part");
  PlanetEntry& planet = entry->second;
  // The geometry depends only on the model's parameters, not on the entity, and is const once
  // built. That is why several entities can share it: their differing position, rotation and scale
  // live in the view's matrices.
  if (!planet.surface) {
    if (planet.params.kind == engine::PlanetKind::Hex)
      planet.surface = std::make_shared<const PlanetSurface>(engine::build_hexsphere(planet.params));
    else
      planet.surface = std::make_shared<const PlanetSurface>(engine::build_globe(planet.params));
  }
  PlanetView view;
  view.surface = planet.surface;
  view.kind = planet.params.kind;
  // The part's placement within the model is applied first, then the entity's transform. Both
  // matrices are worked out on each call, so a moved or rescaled entity is followed without
  // rebuilding the geometry.
  view.m = planet_mat_mul(planet_entity_matrix(*r), planet.placement);
  view.inverse = engine::mat4_inverse(view.m);
  return view;
}

Result<PlanetView> hex_planet_of(engine::Engine* world, ScriptState& state, engine::EntityId id,
                                 std::string_view method) {
  Result<PlanetView> view = planet_of(world, state, id, method);
  // Lets through both a failed lookup, with its own error, and a real hex planet. Only a view that
  // exists and is not hex goes on, so reading its kind below is valid.
  if (!view || view->hex()) return view;
  return fail(std::string(method) + ": this is a " + (view->kind == engine::PlanetKind::LowPoly ? "low_poly" : "smooth") +
              " planet, and only hex_planet has tiles; use planet.surface_at(point) and thing.stand_on(planet, point)");
}

// The base radius in planet space is 0.5, and each level raises the tile's top by half a step.
// With step 0.1, level 0 gives 0.5 and level 2 gives (0.2 + 1) * 0.5 = 0.6.
float planet_top_radius(const engine::HexPlanet& hex, uint32_t tile) {
  return (float(hex.terrain[tile].level) * hex.step + 1.0f) * 0.5f;
}

// Falls back to tile 0 when no tile is found for p, so callers always get a number and need no
// miss case.
uint32_t planet_tile_under(const engine::HexPlanet& hex, Vec3 p) { return engine::hexsphere_tile_at(hex.tiles, p).value_or(0); }

// The vectors are in world space and altitude is a world length. The tile is set only for a hex
// planet.
struct SurfacePoint {
  Vec3 position, normal, up;
  engine::Biome biome = engine::Biome::DeepWater;
  bool water = false;
  float altitude = 0;
  std::optional<uint32_t> tile;
};

// Only the direction from the planet's centre matters, not how far out the point is: points above
// and below the ground on the same line from the centre give the same answer. The ground is found
// in planet space and carried to the world at the end.
std::optional<SurfacePoint> surface_at_point(const PlanetView& v, Vec3 point) {
  const Vec3 p = planet_apply_point(v.inverse, point);
  const float len = engine::length(p);
  // The centre itself has no direction and so no ground above it; a NaN or infinite length is
  // refused here as well.
  if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
  const Vec3 d = p * (1.0f / len);
  if (!planet_finite(d)) return std::nullopt;
  SurfacePoint out;
  Vec3 ground, local_normal;
  if (const engine::HexPlanet* hex = v.hex()) {
    const uint32_t t = planet_tile_under(*hex, d);
    // The position stays on the line through the queried point, at the height of the tile's top,
    // rather than snapping to the tile's centre. The normal does come from the centre, so it is
    // the same all over one tile.
    ground = d * planet_top_radius(*hex, t);
    local_normal = hex->tiles[t].centre;
    out.biome = hex->terrain[t].biome;
    out.water = planet_is_water_biome(out.biome);
    out.tile = t;
  } else {
    auto g = engine::globe_surface_at(*v.globe(), d);
    if (!g) return std::nullopt;
    ground = g->point;
    local_normal = g->normal;
    out.biome = g->biome;
    out.water = g->water;
  }
  out.position = planet_apply_point(v.m, ground);
  out.normal = planet_unit_or_zero(planet_apply_normal(v.inverse, local_normal));
  // up follows the line out from the centre, while normal follows the ground found there. On a
  // globe's slope the two differ; stand_on uses up.
  out.up = planet_unit_or_zero(planet_apply_normal(v.inverse, d));
  const Vec3 centre = planet_apply_point(v.m, {0, 0, 0});
  // Altitude is how much further from the centre the ground lies than the radius 0.5 base in the
  // same direction, both measured in world space so that scale counts. A hex tile of level 2 with
  // step 0.1 on a planet scaled evenly by 10 has its ground at 6 and its base at 5, so the
  // altitude is 1. Ground below the base gives a negative value.
  out.altitude = engine::length(out.position - centre) - engine::length(planet_apply_point(v.m, d * 0.5f) - centre);
  return out;
}

// The ray parameters where o + t·v meets the sphere of radius r about the
// origin, nearer first; none when it misses.
std::optional<std::pair<float, float>> planet_sphere_hits(Vec3 o, Vec3 v, float r) {
  // Solves |o + t·v|² = r² as a quadratic in t. v need not be a unit vector; t then counts
  // multiples of v. For o = (0, 0, -2), v = (0, 0, 1) and r = 1, a = 1, b = -4, c = 3 and disc =
  // 4, which gives t = 1 and t = 3. An origin inside the sphere gives a negative first value.
  const float a = engine::dot(v, v), b = 2 * engine::dot(o, v), c = engine::dot(o, o) - r * r;
  const float disc = b * b - 4 * a * c;
  // Refuses a miss, a zero direction that would divide by zero, and NaN, which fails both
  // comparisons.
  if (!(disc >= 0) || !(a > 0)) return std::nullopt;
  const float root = std::sqrt(disc);
  return std::pair{(-b - root) / (2 * a), (-b + root) / (2 * a)};
}

// The height above the ground at planet-space point p; none where there is
// no ground.
std::optional<float> height_above_ground(const PlanetView& v, Vec3 p) {
  // Compares distances from the centre along the direction of p, so the result is in planet space
  // units and is negative below the ground.
  const float len = engine::length(p);
  if (const engine::HexPlanet* hex = v.hex()) return len - planet_top_radius(*hex, planet_tile_under(*hex, p));
  auto g = engine::globe_surface_at(*v.globe(), p);
  if (!g) return std::nullopt;
  return len - engine::length(g->point);
}

// Finds the ground by walking: it starts on a sphere that encloses the terrain, samples the height
// at even steps until one is at or below the ground, then halves that last interval to sharpen the
// hit. The hit comes back in world space.
std::optional<Vec3> surface_ray_hit(const PlanetView& v, Vec3 origin, Vec3 dir) {
  const Vec3 o = planet_apply_point(v.inverse, origin);
  const Vec3 d = planet_apply_direction(v.inverse, dir);
  const float dl = engine::length(d);
  if (!(dl > 0) || !std::isfinite(dl)) return std::nullopt;
  // With a unit direction, t is a distance in planet space, which the step length and the end of
  // the walk depend on.
  const Vec3 u = d * (1.0f / dl);
  float hmax = 0;
  if (const engine::HexPlanet* hex = v.hex()) {
    // Covers hex tiles up to level 4. For a globe the loop below takes the largest altitude, and
    // never less than 0.
    hmax = 4 * hex->step;
  } else {
    for (float a : v.globe()->altitudes) hmax = std::max(hmax, a);
  }
  const float R = (hmax + 1) * 0.5f;
  // The small margin puts the start just outside the highest ground, so that the first sample can
  // lie above it and give the halving an upper end.
  auto hits = planet_sphere_hits(o, u, R + 0.0001f);
  if (!hits) return std::nullopt;
  float start;
  if (hits->first >= 0) start = hits->first;
  else if (hits->second >= 0) start = hits->second;
  else return std::nullopt;
  // The walk covers one diameter, the longest possible path through the sphere. At 0.004 R per
  // step that is 2 / 0.004 = 500 steps, which also bounds the loop. Ground that rises and falls
  // between two samples can go unnoticed.
  const float step = 0.004f * R, end = start + 2 * R;
  std::optional<float> prev;
  for (int i = 0;; ++i) {
    // Computed from the index rather than by repeated adding, so rounding errors do not build up
    // along the walk.
    const float t = start + step * float(i);
    if (t > end) return std::nullopt;
    auto h = height_above_ground(v, o + u * t);
    if (!h) return std::nullopt;
    if (*h <= 0) {
      // lo is the last sample above the ground and hi the first at or below it. When the very
      // first sample is already in the ground there is no prev, so both equal t and the halving is
      // skipped.
      float lo = prev.value_or(t), hi = t;
      // Each round halves the interval; 24 rounds divide one step by about 16.8 million, which
      // reaches the limit of float precision.
      for (int k = 0; k < 24 && prev; ++k) {
        const float mid = (lo + hi) * 0.5f;
        auto hm = height_above_ground(v, o + u * mid);
        // hi moves only to points known to be at or below the ground, so the returned hi is a
        // confirmed hit. A midpoint with no height counts as above.
        if (hm && *hm <= 0) hi = mid;
        else lo = mid;
      }
      return planet_apply_point(v.m, o + u * hi);
    }
    prev = t;
  }
}

// Avoids walking the ray, because each tile's top lies at one radius. It takes the tile under the
// point where the ray enters the sphere of level 4, then moves to that tile's own top radius and
// looks again. With step 0.1 and a ray from (0, 0, 2) along -Z, it enters radius 0.7 at t = 1.3; a
// level 1 tile there has radius 0.55, so t becomes 1.45. If the tile is unchanged, the next round
// finds the same t and stops.
std::optional<uint32_t> tile_ray_hit(const PlanetView& v, Vec3 origin, Vec3 dir) {
  const engine::HexPlanet& hex = *v.hex();
  const Vec3 o = planet_apply_point(v.inverse, origin);
  const Vec3 d = planet_apply_direction(v.inverse, dir);
  // Refuses a direction shorter than about 1e-6 in planet space, since the test is on the squared
  // length. NaN is refused too.
  if (!(engine::dot(d, d) >= 1e-12f)) return std::nullopt;
  // Gives the first crossing that is not behind the origin, or none when the sphere is missed or
  // lies wholly behind.
  auto nearest = [&](float r) -> std::optional<float> {
    auto hits = planet_sphere_hits(o, d, r);
    if (!hits) return std::nullopt;
    if (hits->first >= 0) return hits->first;
    if (hits->second >= 0) return hits->second;
    return std::nullopt;
  };
  auto enter = nearest((4 * hex.step + 1) * 0.5f);
  if (!enter) return std::nullopt;
  float t = *enter;
  uint32_t tile = planet_tile_under(hex, o + d * t);
  // Two rounds at most, so a ray that keeps switching between a high and a low tile still ends,
  // with the last tile found.
  for (int round = 0; round < 2; ++round) {
    auto top = nearest(planet_top_radius(hex, tile));
    // The tile is settled when its top is where the ray already stands. It is also kept when the
    // ray misses that lower sphere, as happens when it only grazes the planet's edge.
    if (!top || std::abs(*top - t) <= 1e-6f) return tile;
    t = *top;
    tile = planet_tile_under(hex, o + d * t);
  }
  return tile;
}

std::string planet_tile_range_text(int64_t id, std::size_t count) {
  // The count is made signed before 1 is taken off, so an empty planet prints -1 instead of a huge
  // wrapped number.
  return "no tile " + std::to_string(id) + ": this planet has tiles 0 to " + std::to_string(int64_t(count) - 1);
}

// What a tile table holds, copied out before the borrow ends.
struct TileRecord {
  uint32_t id = 0;
  Vec3 position, normal;
  engine::Biome biome = engine::Biome::DeepWater;
  uint32_t level = 0;
  bool pentagon = false;
  std::vector<uint32_t> neighbours;
  std::vector<Vec3> corners;
};

// The view must be a hex planet and id must be below its tile count; neither is checked here, so
// the callers test ids from scripts first. Without with_corners the corner list stays empty, which
// spares work for tiles() and place_on.
TileRecord planet_tile_record(const PlanetView& v, uint32_t id, bool with_corners) {
  const engine::HexPlanet& hex = *v.hex();
  const engine::HexTile& tile = hex.tiles[id];
  const float r = planet_top_radius(hex, id);
  TileRecord out;
  out.id = id;
  // The tile's centre is pushed out to its top radius; the corners below use the same radius, so
  // the outline lies at the tile's own height.
  out.position = planet_apply_point(v.m, tile.centre * r);
  out.normal = planet_unit_or_zero(planet_apply_normal(v.inverse, tile.centre));
  out.biome = hex.terrain[id].biome;
  out.level = hex.terrain[id].level;
  out.pentagon = tile.corners.size() == 5;
  out.neighbours = tile.neighbours;
  if (with_corners)
    for (Vec3 corner : tile.corners) out.corners.push_back(planet_apply_point(v.m, corner * r));
  return out;
}

// Works only from the copied record, so it runs after the borrow has ended. The first value that
// cannot be made ends it with that error.
VmResult<luau::Value> planet_tile_value(luau::Vm& vm, const TileRecord& t, bool with_corners) {
  auto position = vec3_value(vm, t.position);
  if (!position) return position;
  auto normal = vec3_value(vm, t.normal);
  if (!normal) return normal;
  std::vector<luau::Value> neighbours;
  for (uint32_t n : t.neighbours) neighbours.push_back(luau::Value::number(n));
  auto neighbour_list = new_list(vm, neighbours);
  if (!neighbour_list) return neighbour_list;
  // Stays a default value when corners were not asked for, so a table from tiles() carries no
  // corner list.
  luau::Value corner_list;
  if (with_corners) {
    std::vector<luau::Value> corners;
    for (Vec3 c : t.corners) {
      auto corner = vec3_value(vm, c);
      if (!corner) return corner;
      corners.push_back(*corner);
    }
    auto list = new_list(vm, corners);
    if (!list) return list;
    corner_list = *list;
  }
  return new_record(vm, {{"id", luau::Value::number(t.id)},
                         {"position", *position},
                         {"normal", *normal},
                         {"biome", luau::Value::string(planet_biome_name(t.biome))},
                         {"level", luau::Value::number(t.level)},
                         {"water", luau::Value::boolean(planet_is_water_biome(t.biome))},
                         {"pentagon", luau::Value::boolean(t.pentagon)},
                         {"neighbours", *neighbour_list},
                         {"corners", corner_list}});
}

VmResult<int> planet_push_surface(Call& c, const std::optional<SurfacePoint>& s) {
  if (!s) {
    c.push_nil();
    return 1;
  }
  luau::Vm& vm = c.vm();
  auto position = vec3_value(vm, s->position);
  if (!position) return std::unexpected(position.error());
  auto normal = vec3_value(vm, s->normal);
  if (!normal) return std::unexpected(normal.error());
  auto up = vec3_value(vm, s->up);
  if (!up) return std::unexpected(up.error());
  // For a planet without tiles the tile field is given a default value instead of a number.
  return push_value(c, new_record(vm, {{"position", *position},
                                       {"normal", *normal},
                                       {"up", *up},
                                       {"biome", luau::Value::string(planet_biome_name(s->biome))},
                                       {"water", luau::Value::boolean(s->water)},
                                       {"altitude", luau::Value::number(s->altitude)},
                                       {"tile", s->tile ? luau::Value::number(*s->tile) : luau::Value()}}));
}

// Runs `op` on the planet under an exclusive borrow (the lookup may build
// and keep the geometry); its value, or the lookup's or op's failure.
template <class T, class Op>
VmResult<T> with_planet(Call& c, engine::EntityId planet, std::string_view method, bool hex_only, Op op) {
  engine::Engine* world = lent_engine(c.vm());
  // op runs while the borrow is held and its result is used afterwards, so it must return copied
  // data, not pointers into the view. The VM error and the pushed values are made by code that
  // runs after this lambda has ended.
  Result<T> out = [&]() -> Result<T> {
    auto state = script_state(c.vm()).write();
    // The hex_only flag chooses the lookup that refuses globes, which is what lets an op
    // dereference v.hex() without a test.
    Result<PlanetView> view = hex_only ? hex_planet_of(world, *state, planet, method)
                                       : planet_of(world, *state, planet, method);
    if (!view) return std::unexpected(view.error());
    return op(*view, world);
  }();
  if (!out) return luau::vm_fail(out.error().message);
  return std::move(*out);
}

VmResult<int> method_surface_at(Call& c, engine::EntityId id) {
  auto point = method_vec3(c, 1);
  if (!point) return std::unexpected(point.error());
  auto s = with_planet<std::optional<SurfacePoint>>(
      c, id, "surface_at", false,
      [&](const PlanetView& v, engine::Engine*) -> Result<std::optional<SurfacePoint>> {
        return surface_at_point(v, *point);
      });
  if (!s) return std::unexpected(s.error());
  return planet_push_surface(c, *s);
}

// The hit is passed to surface_at_point, so scripts get the same fields as from surface_at. A ray
// that misses gives nil rather than an error.
VmResult<int> method_surface_on_ray(Call& c, engine::EntityId id) {
  auto origin = method_vec3(c, 1);
  if (!origin) return std::unexpected(origin.error());
  auto dir = method_vec3(c, 2);
  if (!dir) return std::unexpected(dir.error());
  auto s = with_planet<std::optional<SurfacePoint>>(
      c, id, "surface_on_ray", false,
      [&](const PlanetView& v, engine::Engine*) -> Result<std::optional<SurfacePoint>> {
        std::optional<Vec3> hit = surface_ray_hit(v, *origin, *dir);
        if (!hit) return std::nullopt;
        return surface_at_point(v, *hit);
      });
  if (!s) return std::unexpected(s.error());
  return planet_push_surface(c, *s);
}

VmResult<int> method_tile_at(Call& c, engine::EntityId id) {
  auto point = method_vec3(c, 1);
  if (!point) return std::unexpected(point.error());
  auto tile = with_planet<uint32_t>(c, id, "tile_at", true, [&](const PlanetView& v, engine::Engine*) -> Result<uint32_t> {
    // The point may be at any height; only its place in planet space decides the tile.
    return planet_tile_under(*v.hex(), planet_apply_point(v.inverse, *point));
  });
  if (!tile) return std::unexpected(tile.error());
  return push_number(c, *tile);
}

VmResult<int> method_tile_on_ray(Call& c, engine::EntityId id) {
  auto origin = method_vec3(c, 1);
  if (!origin) return std::unexpected(origin.error());
  auto dir = method_vec3(c, 2);
  if (!dir) return std::unexpected(dir.error());
  auto tile = with_planet<std::optional<uint32_t>>(
      c, id, "tile_on_ray", true,
      [&](const PlanetView& v, engine::Engine*) -> Result<std::optional<uint32_t>> {
        return tile_ray_hit(v, *origin, *dir);
      });
  if (!tile) return std::unexpected(tile.error());
  // There are two levels: the outer result fails for a wrong planet or entity, while an empty
  // inner value means the ray missed and becomes nil.
  if (!*tile) {
    c.push_nil();
    return 1;
  }
  return push_number(c, **tile);
}

VmResult<int> method_tile(Call& c, engine::EntityId id) {
  if (auto ok = need_arg(c, 1); !ok) return std::unexpected(ok.error());
  auto tile_id = read_integer(c, 1);
  if (!tile_id) return std::unexpected(tile_id.error());
  auto tile = with_planet<TileRecord>(c, id, "tile", true, [&](const PlanetView& v, engine::Engine*) -> Result<TileRecord> {
    const std::size_t count = v.hex()->tiles.size();
    // The range is tested at 64 bits before the id is narrowed. Otherwise 4294967296 would shrink
    // to 0 and quietly name the first tile.
    if (*tile_id < 0 || uint64_t(*tile_id) >= count) return fail(planet_tile_range_text(*tile_id, count));
    return planet_tile_record(v, uint32_t(*tile_id), true);
  });
  if (!tile) return std::unexpected(tile.error());
  return push_value(c, planet_tile_value(c.vm(), *tile, true));
}

VmResult<int> method_tiles(Call& c, engine::EntityId id) {
  auto tiles = with_planet<std::vector<TileRecord>>(
      c, id, "tiles", true, [&](const PlanetView& v, engine::Engine*) -> Result<std::vector<TileRecord>> {
        std::vector<TileRecord> out;
        out.reserve(v.hex()->tiles.size());
        // Records are pushed in id order, so tile 0 comes first in the list. Corners are left out
        // here; tile(id) gives them.
        for (uint32_t t = 0; t < v.hex()->tiles.size(); ++t) out.push_back(planet_tile_record(v, t, false));
        return out;
      });
  if (!tiles) return std::unexpected(tiles.error());
  return push_list(c, std::span<const TileRecord>(*tiles),
                   [&](const TileRecord& t) { return planet_tile_value(c.vm(), t, false); });
}

VmResult<int> method_tile_count(Call& c, engine::EntityId id) {
  auto count = with_planet<std::size_t>(c, id, "tile_count", true,
                                        [&](const PlanetView& v, engine::Engine*) -> Result<std::size_t> {
                                          return v.hex()->tiles.size();
                                        });
  if (!count) return std::unexpected(count.error());
  return push_number(c, double(*count));
}

// Moves the entity to `position` with its +Y along `up`; nothing when it
// is gone.
void planet_place_entity(engine::Engine* world, engine::EntityId id, Vec3 position, Vec3 up) {
  // Position and rotation are replaced and the scale is kept. The new rotation is made from up
  // alone, so the entity's earlier heading does not carry over.
  if (engine::EntityRecord* r = world ? world->entities.get_mut(id) : nullptr) {
    r->position = position;
    r->rotation = rotation_from_up(up);
  }
}

VmResult<int> method_place_on(Call& c, engine::EntityId id) {
  auto planet = method_entity(c, 1);
  if (!planet) return std::unexpected(planet.error());
  if (auto ok = need_arg(c, 2); !ok) return std::unexpected(ok.error());
  auto tile_id = read_integer(c, 2);
  if (!tile_id) return std::unexpected(tile_id.error());
  // The planet is the first argument and id is the entity to move, so the lookup runs on *planet.
  // The lookup and the range test both come before the move, and a failure leaves the entity where
  // it was.
  auto done = with_planet<bool>(c, *planet, "place_on", true, [&](const PlanetView& v, engine::Engine* world) -> Result<bool> {
    const std::size_t count = v.hex()->tiles.size();
    if (*tile_id < 0 || uint64_t(*tile_id) >= count) return fail(planet_tile_range_text(*tile_id, count));
    TileRecord t = planet_tile_record(v, uint32_t(*tile_id), false);
    planet_place_entity(world, id, t.position, t.normal);
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return 0;
}

VmResult<int> method_stand_on(Call& c, engine::EntityId id) {
  auto planet = method_entity(c, 1);
  if (!planet) return std::unexpected(planet.error());
  auto point = method_vec3(c, 2);
  if (!point) return std::unexpected(point.error());
  auto done = with_planet<bool>(c, *planet, "stand_on", false, [&](const PlanetView& v, engine::Engine* world) -> Result<bool> {
    std::optional<SurfacePoint> s = surface_at_point(v, *point);
    if (!s) return fail("stand_on: the point is the planet's centre, so it has no ground above it");
    // Uses up rather than the ground normal, so the entity stands straight out from the planet
    // instead of leaning with a slope.
    planet_place_entity(world, id, s->position, s->up);
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return 0;
}

}  // namespace

void add_planet_methods(EntityMethodRows& methods) {
  // In the signatures, planet marks methods called on the planet's entity, while e marks the two
  // called on the entity being moved, which take the planet as an argument.
  methods.add({
      {"surface_at", "planet.surface_at(point) -> map | ()", method_surface_at},
      {"surface_on_ray", "planet.surface_on_ray(origin, dir) -> map | ()", method_surface_on_ray},
      {"tile_at", "planet.tile_at(point) -> int", method_tile_at},
      {"tile_on_ray", "planet.tile_on_ray(origin, dir) -> int | ()", method_tile_on_ray},
      {"tile", "planet.tile(id) -> map", method_tile},
      {"tiles", "planet.tiles() -> array", method_tiles},
      {"tile_count", "planet.tile_count() -> int", method_tile_count},
      {"place_on", "e.place_on(planet, tile)", method_place_on},
      {"stand_on", "e.stand_on(planet, point)", method_stand_on},
  });
}

}  // namespace hv::play::api
