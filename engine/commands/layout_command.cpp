/*
 * Measures the placed world with rays and boxes and returns the problems as sentences with counts.
 * A first pass over the entities finds what holds each one up, and on the way gathers the
 * landmarks and the player by name. A second pass, run only with access on, needs that finished
 * list: it tests each landmark for blocked sides, for props crowding it and for an obstacle on the
 * straight line from the player. Both passes add to the same issues array, and ok is true only
 * when it stays empty.
 */
#include "platform/text/ascii_case.h"
#include "engine/commands/layout_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/terrain/terrain_ray.h"

namespace hv::engine {
namespace {

constexpr std::string_view kPlayerWords[] = {"player", "hero", "avatar"};
constexpr std::string_view kLandmarkWords[] = {"hut",    "house",    "cabin", "cottage", "shack",  "barn",  "tent",
                                               "door",   "entrance", "gate",  "shop",    "store",  "inn",   "tavern",
                                               "tower",  "castle",   "fort",  "shrine",  "temple", "goal",  "chest",
                                               "camp",   "base",     "home",  "building", "shed",  "outpost"};
constexpr std::string_view kBlockerWords[] = {"bush", "tree",  "shrub", "plant", "hedge",  "rock", "stone", "crate",
                                              "barrel", "fence", "grass", "flower", "stump", "log",  "fern",  "weed"};

// How far above an entity's foot a hit may lie and still hold it up, and how
// far its foot may sit above what holds it up.
constexpr float kSupportSlack = 0.15f;
// How far below its support an entity's foot may lie before it is buried.
constexpr float kBuriedDepth = 0.5f;

struct Direction {
  std::string_view name;
  float dx, dz;
};
// The side of a landmark each approach starts from, as a unit step in x and z; the ray then looks
// back along it.
constexpr Direction kApproaches[] = {{"east", 1, 0}, {"west", -1, 0}, {"south", 0, 1}, {"north", 0, -1}};


// Matches parts of words, and the lists are lower-case, so the name must be lowered first.
// "treehouse_2" matches both "house" and "tree", and so can be a landmark and a blocker.
template <std::size_t N>
bool contains_word(std::string_view lowered, const std::string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words),
                     [&](std::string_view w) { return lowered.find(w) != std::string_view::npos; });
}

std::string fixed(float v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
  return buf;
}

struct Box {
  Vec3 lo, hi;
};

struct Landmark {
  std::string label;
  EntityId id = 0;
  Vec3 position;
  Box footprint;
};

struct Checked {
  EntityId id;
  const EntityRecord* record;
  Vec3 mesh_lo, mesh_hi;
};

std::string label_of(const Engine& engine, EntityId id) {
  std::string_view name = engine.entities.name(id);
  return name.empty() ? "entity " + std::to_string(id) : std::string(name);
}

// "terrain" for the ground, the entity's name when it has one, else "prop".
std::string display_name(const Engine& engine, const RayHit& hit) {
  if (hit.terrain || !hit.entity) return "terrain";
  std::string_view name = engine.entities.name(*hit.entity);
  return name.empty() ? "prop" : std::string(name);
}

// The ignored entity is the one the ray is cast for, so that it can't be hit by its own check.
std::optional<RayHit> ray(const Engine& engine, Vec3 origin, Vec3 direction, float length, EntityId ignore) {
  return raycast_world(engine.physics, engine.terrain, origin, direction, length, ignore, false);
}

// Only a literal false turns a flag off; an absent key, null or the string "false" leaves it on.
bool on_flag(const json::Value& args, std::string_view key) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  return !(v && v->is_bool() && !v->as_bool());
}

}  // namespace

json::Value layout_command(Engine& engine, const json::Value& args) {
  const bool greys = on_flag(args, "greys");
  const bool access = on_flag(args, "access");
  // The rays below meet physics shapes, so these must first catch up with the entities; ids and
  // records are fetched after the step for the same reason.
  engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);

  json::Value issues = json::Value::array();
  uint64_t floaters = 0, buried = 0, blocked = 0, checked = 0;
  std::vector<Landmark> landmarks;
  std::optional<std::pair<EntityId, Vec3>> player;

  const auto ids = engine.entities.ids();
  const auto records = engine.entities.records();
  const auto& mesh_names = engine.asset_names.meshes.names;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const EntityId id = ids[i];
    const EntityRecord& r = records[i];
    if (made_by_terrain(engine, id) || r.sensor) continue;
    // The mesh index is checked against the size before the slot is read; an entity whose mesh has
    // no shape can't be measured and is not counted as checked.
    if (r.mesh >= engine.mesh_shapes.size() || !engine.mesh_shapes[r.mesh]) continue;
    const Vec3 lo = engine.mesh_shapes[r.mesh]->bounds_min, hi = engine.mesh_shapes[r.mesh]->bounds_max;
    const std::string label = label_of(engine, id);
    const std::string lowered = ascii_lower(engine.entities.name(id));

    // Each match overwrites the one before, so with several the last in entity order is the
    // player.
    if (r.body == BodyKind::Character || contains_word(lowered, kPlayerWords)) player = {id, r.position};
    if (access && contains_word(lowered, kLandmarkWords)) {
      Box box;
      for (int a = 0; a < 3; ++a) {
        const float p = (&r.position.x)[a], s = (&r.scale.x)[a];
        // A negative scale swaps the ends, hence the min and max below: at p 10 with scale -2 and
        // bounds -0.5 to 0.5, u is 11 and v is 9, and the box still runs from 9 to 11.
        const float u = p + s * (&lo.x)[a], v = p + s * (&hi.x)[a];
        (&box.lo.x)[a] = std::min(u, v);
        (&box.hi.x)[a] = std::max(u, v);
      }
      landmarks.push_back({label, id, r.position, box});
    }

    // Five rays straight down, from the centre and the corners of the
    // footprint drawn in a little; the highest first hit near the foot holds
    // the entity up.
    const float foot = r.position.y + lo.y * r.scale.y;
    // 70 percent of the half width: bounds of -0.5 to 0.5 at scale 4 put the outer rays 1.4 m from
    // the centre. abs keeps this positive for mirrored entities.
    const float hx = std::abs((hi.x - lo.x) * r.scale.x) * 0.5f * 0.7f;
    const float hz = std::abs((hi.z - lo.z) * r.scale.z) * 0.5f * 0.7f;
    const std::array<std::pair<float, float>, 5> starts = {
        {{0, 0}, {hx, hz}, {-hx, hz}, {hx, -hz}, {-hx, -hz}}};
    std::optional<RayHit> support;
    for (const auto& [ox, oz] : starts) {
      // From 50 m above the position with a length of 100, the ray reaches 50 m below it; ground
      // further down counts as none.
      const Vec3 origin{r.position.x + ox, r.position.y + 50, r.position.z + oz};
      std::optional<RayHit> hit = ray(engine, origin, {0, -1, 0}, 100, id);
      // A first hit well above the foot, such as a roof overhead, is no support, and that ray then
      // says nothing about what lies beneath the roof.
      if (!hit || hit->point.y > foot + kSupportSlack) continue;
      if (!support || hit->point.y > support->point.y) support = hit;
    }
    if (!support) {
      // Buried: the centre's first hit from above lies well above the foot
      // and not above the entity's top, so the entity stands sunk into it.
      std::optional<RayHit> over = ray(engine, {r.position.x, r.position.y + 50, r.position.z}, {0, -1, 0}, 100, id);
      const float top = r.position.y + hi.y * r.scale.y;
      // With the foot at 0 and the top at 2, a hit at 1.2 means buried, while one at 3 is
      // something overhead.
      if (over && over->point.y - foot > kBuriedDepth && over->point.y <= top) {
        issues.push_back(label + " is buried (foot y " + fixed(foot, 2) + " under support " + fixed(over->point.y, 2) +
                         ")");
        ++buried;
      } else if (r.body == BodyKind::Static || r.body == BodyKind::Character) {
        // Other body kinds with nothing beneath them raise no issue, though they still count as
        // checked.
        issues.push_back(label + " has no ground support below");
        ++floaters;
      }
    } else if (const float gap = foot - support->point.y; gap > kSupportSlack) {
      // A foot at 1.5 over ground at 1.2 floats 0.30 m; gaps up to kSupportSlack pass as standing.
      issues.push_back(label + " floats " + fixed(gap, 2) + " m above " + display_name(engine, *support));
      ++floaters;
    }
    // The colour may differ from the grey by a distance of 0.05: a red of 0.72 still matches, 0.8
    // does not. This issue has no counter of its own but still makes ok false.
    if (greys && r.material == 0 && r.mesh < mesh_names.size() && is_primitive_mesh_name(mesh_names[r.mesh]) &&
        r.emissive == 0 && length(r.color - Vec3{0.7f, 0.7f, 0.7f}) <= 0.05f)
      issues.push_back(label + " uses default grey with no material");
    ++checked;
  }

  if (access) {
    for (const Landmark& mark : landmarks) {
      const Box& b = mark.footprint;
      const float mid_x = (b.lo.x + b.hi.x) / 2, mid_z = (b.lo.z + b.hi.z) / 2;
      // A metre above the landmark's base, and never below 1, so that the level rays don't skim
      // the ground.
      const float y = std::max(b.lo.y, 0.0f) + 1;
      std::vector<std::pair<std::string, std::string_view>> blockers;
      int closed = 0;
      for (const Direction& d : kApproaches) {
        const float fx = d.dx > 0 ? b.hi.x : d.dx < 0 ? b.lo.x : mid_x;
        const float fz = d.dz > 0 ? b.hi.z : d.dz < 0 ? b.lo.z : mid_z;
        // Each ray starts 3 m out from the middle of a side. For a box of x 0 to 4 and z 0 to 2,
        // the east ray starts at x 7, z 1 and looks west.
        const Vec3 from{fx + 3 * d.dx, y, fz + 3 * d.dz};
        std::optional<RayHit> hit = ray(engine, from, {-d.dx, 0, -d.dz}, 3, mark.id);
        // The ray ends at the side itself, so a hit at 2.45 m or more lies within 0.55 m of the
        // landmark and doesn't close the approach.
        if (!hit || hit->distance >= 2.45f || (hit->entity && *hit->entity == mark.id && !hit->terrain)) continue;
        ++closed;
        std::string name = "prop";
        if (hit->terrain) name = "terrain";
        else if (hit->entity && !engine.entities.name(*hit->entity).empty()) name = engine.entities.name(*hit->entity);
        // Each name is listed once with the first side it blocked; closed still counts every side.
        if (std::none_of(blockers.begin(), blockers.end(), [&](const auto& e) { return e.first == name; }))
          blockers.emplace_back(name, d.name);
      }
      // One open side is enough to reach the landmark, so only all four closed make an issue.
      if (closed == 4) {
        std::string list;
        for (const auto& [name, dir] : blockers) {
          if (!list.empty()) list += ", ";
          list += name + " (" + std::string(dir) + ")";
        }
        issues.push_back(mark.label + " has no clear walk-up approach (blocked by " + list +
                         "); leave a path to the entrance");
        ++blocked;
      }

      std::vector<std::string> walls;
      for (std::size_t i = 0; i < ids.size(); ++i) {
        const EntityRecord& r = records[i];
        std::string_view name = engine.entities.name(ids[i]);
        if (ids[i] == mark.id || made_by_terrain(engine, ids[i]) || r.sensor || name.empty()) continue;
        if (r.body != BodyKind::None && r.body != BodyKind::Static) continue;
        if (!contains_word(ascii_lower(name), kBlockerWords)) continue;
        const float x = r.position.x, z = r.position.z;
        // A prop centred on the footprint, give or take 5 cm, is taken as part of the landmark and
        // not as a wall around it.
        if (x >= b.lo.x - 0.05f && x <= b.hi.x + 0.05f && z >= b.lo.z - 0.05f && z <= b.hi.z + 0.05f) continue;
        // Distance from the prop's position to the nearest edge, 0 along an axis where it lies
        // within the box. For a box of 0 to 4 both ways, a prop at (5, 4.8) gives 1 and 0.8, so
        // about 1.28 m, and counts.
        const float ex = x < b.lo.x ? b.lo.x - x : x > b.hi.x ? x - b.hi.x : 0;
        const float ez = z < b.lo.z ? b.lo.z - z : z > b.hi.z ? z - b.hi.z : 0;
        if (std::sqrt(ex * ex + ez * ez) <= 1.35f) walls.emplace_back(name);
      }
      if (walls.size() >= 3) {
        std::string names;
        for (const std::string& n : walls) names += (names.empty() ? "" : ", ") + n;
        issues.push_back(mark.label + " is walled by props within 1.35 m (" + names +
                         "); keep the entrance and a 2 m approach clear");
        ++blocked;
      }

      if (player) {
        const float vx = mark.position.x - player->second.x, vz = mark.position.z - player->second.z;
        const float d = std::sqrt(vx * vx + vz * vz);
        // The lower bound also keeps the division by d below away from zero.
        if (d > 0.5f && d < 40) {
          // The ray stops 0.55 m short of the landmark's position: at d 10 it runs 9.45 m.
          const Vec3 from{player->second.x, player->second.y + 1, player->second.z};
          std::optional<RayHit> hit =
              ray(engine, from, {vx / d, 0, vz / d}, std::max(d - 0.55f, 0.5f), player->first);
          if (hit && !hit->terrain && !(hit->entity && *hit->entity == mark.id)) {
            const std::string name = display_name(engine, *hit);
            if (contains_word(ascii_lower(name), kBlockerWords) || name.starts_with("entity ")) {
              issues.push_back("path from player to " + mark.label + " is blocked by " + name + " at " +
                               fixed(hit->distance, 1) + " m; open a walkable route");
              // blocked counts issues, not landmarks: one landmark can add up to three.
              ++blocked;
            }
          }
        }
      }
    }
  }

  json::Value out = json::Value::object();
  // Must be set before issues is moved from on the next line.
  out.set("ok", issues.empty());
  out.set("issues", std::move(issues));
  out.set("floaters", floaters);
  out.set("buried", buried);
  out.set("blocked", blocked);
  out.set("landmarks", static_cast<uint64_t>(access ? landmarks.size() : 0));
  out.set("checked", checked);
  if (access && landmarks.empty() && checked >= 3)
    out.set("tip",
            "Name main points so layout can check access: player, hut, door, shop, goal, chest (see docs Landmarks).");
  return out;
}

}  // namespace hv::engine
