// The open-world cells as scripts read them (the cell of a position,
// whether a cell has fully loaded, the cells that finished loading or left
// last tick), the lent navigation grid's queries, and the navigation and
// stat events of the last tick. The game refreshes the cell fields every
// tick before the scripts run.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/engine.h"
#include "engine/nav/physics_probe.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/cells/cell_geometry.h"

namespace hv::play::api {
namespace {

// Two sources feed these queries: the cell fields of the shared script state, and the navigation
// grid and tick events of the lent world. Each body takes what it needs under a borrow and builds
// its script values afterwards. The navigation queries take a write borrow because they may build
// tiles or flip the grid's build switch. Event lists are copied and not drained, so repeated calls
// within a tick see the same events. Without a world, the queries and event lists give an empty or
// negative answer and do not fail.
VmResult<int> g_cell_of(Call& c) {
  VmResult<engine::Vec3> pos = read_vec3(c, 1);
  if (!pos) return std::unexpected(pos.error());
  // The borrow lasts only for this statement; the size is copied out of it.
  const std::optional<float> size = script_state(c.vm()).read()->cell_size;
  if (!size) return luau::vm_fail("cell_of: the scene has no \"cells\" setting");
  // Height plays no part: cells divide the x and z plane only.
  const CellKey cell = cell_of(pos->x, pos->z, *size);
  json::Value out = json::Value::object();
  out.set("x", cell.x);
  out.set("z", cell.z);
  return push_json(c, out);
}

VmResult<int> g_cell_loaded(Call& c) {
  VmResult<int64_t> x = read_integer(c, 1);
  if (!x) return std::unexpected(x.error());
  VmResult<int64_t> z = read_integer(c, 2);
  if (!z) return std::unexpected(z.error());
  // Cell keys are 32-bit. Without this test 4294967296 would be cut to 0 and answer for cell 0; an
  // out-of-range number is simply not loaded.
  const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  bool loaded = false;
  if (fits(*x) && fits(*z))
    loaded = script_state(c.vm()).read()->loaded_cells.contains({static_cast<int32_t>(*x), static_cast<int32_t>(*z)});
  return push_bool(c, loaded);
}

VmResult<int> g_cell_events(Call& c) {
  json::Value out = json::Value::array();
  {
    // JSON is plain data and may be built while the state is borrowed; turning it into a script
    // table waits until the scope has closed.
    auto state = script_state(c.vm()).read();
    for (const ScriptCellEvent& e : state->cell_events) {
      json::Value event = json::Value::object();
      event.set("x", e.x);
      event.set("z", e.z);
      event.set("kind", e.loaded ? "loaded" : "unloaded");
      event.set("entities", e.entities);
      out.push_back(std::move(event));
    }
  }
  return push_json(c, out);
}

// The query under the grid's build-now switch when `build_now`, cleared
// again afterwards.
template <class Query>
auto nav_query(engine::Engine& world, bool build_now, Query query) {
  const engine::PhysicsNavProbe probe(world.physics);
  world.nav.build_now = build_now;
  auto answer = query(world.nav, probe);
  // Cleared to false, not put back to an earlier value, so a later find_path does not inherit the
  // switch. The query must finish its work before it returns.
  world.nav.build_now = false;
  return answer;
}

VmResult<int> g_find_path(Call& c) {
  auto from = read_vec3(c, 1);
  if (!from) return std::unexpected(from.error());
  auto to = read_vec3(c, 2);
  if (!to) return std::unexpected(to.error());
  engine::Engine* world = lent_engine(c.vm());
  engine::NavResult<engine::NavPath> path = [&]() -> engine::NavResult<engine::NavPath> {
    auto borrow = script_state(c.vm()).write();
    // No world is answered like a grid that is still building, so the script gets a table and not
    // an error.
    if (!world) return engine::nav_fail(engine::NavError::building(0));
    // find_path does not go through nav_query: it leaves the build-now switch alone, and a path
    // over unbuilt tiles may come back as pending.
    const engine::PhysicsNavProbe probe(world->physics);
    return world->nav.find_path(probe, *from, *to);
  }();
  luau::Vm& vm = c.vm();
  // Stays empty when the search failed, so "points" is a list in both answers.
  std::vector<luau::Value> points;
  if (path) {
    for (engine::Vec3 p : path->points) {
      auto point = vec3_value(vm, p);
      if (!point) return std::unexpected(point.error());
      points.push_back(*point);
    }
  }
  auto list = new_list(vm, points);
  if (!list) return std::unexpected(list.error());
  if (path)
    return push_value(c, new_record(vm, {{"points", *list},
                                         {"partial", luau::Value::boolean(path->partial)},
                                         {"pending", luau::Value::boolean(false)},
                                         {"capped", luau::Value::boolean(path->capped)}}));
  // Tells "ask again later" from a real failure. While tiles are building, the nil value leaves
  // the "error" key out of the table; otherwise "pending" is false and "error" holds the text.
  const bool pending = path.error().building_tiles();
  return push_value(c, new_record(vm, {{"points", *list},
                                       {"partial", luau::Value::boolean(true)},
                                       {"pending", luau::Value::boolean(pending)},
                                       {"error", pending ? luau::Value() : luau::Value::string(path.error().text())}}));
}

VmResult<int> g_nav_walkable(Call& c) {
  auto pos = read_vec3(c, 1);
  if (!pos) return std::unexpected(pos.error());
  engine::Engine* world = lent_engine(c.vm());
  // Two layers: the outer result carries a failure of the grid, the inner optional is empty where
  // there is no ground to walk on. Only the first becomes a script error.
  engine::NavResult<std::optional<float>> ground = [&]() -> engine::NavResult<std::optional<float>> {
    auto borrow = script_state(c.vm()).write();
    if (!world) return std::nullopt;
    // The point's one tile is always built at once.
    return nav_query(*world, true, [&](engine::NavGrid& nav, const engine::NavProbe& probe) {
      return nav.is_walkable(probe, *pos);
    });
  }();
  if (!ground) return luau::vm_fail("nav_walkable: " + ground.error().text());
  // The ground height is dropped; scripts learn only whether there is one.
  return push_bool(c, ground->has_value());
}

VmResult<int> g_nav_nearest(Call& c) {
  auto pos = read_vec3(c, 1);
  if (!pos) return std::unexpected(pos.error());
  auto radius = read_number(c, 2);
  if (!radius) return std::unexpected(radius.error());
  engine::Engine* world = lent_engine(c.vm());
  engine::NavResult<std::optional<engine::Vec3>> found = [&]() -> engine::NavResult<std::optional<engine::Vec3>> {
    auto borrow = script_state(c.vm()).write();
    if (!world) return std::nullopt;
    const engine::NavSettings& settings = world->nav.settings();
    // Within one tile's side the tiles the search needs are built at once;
    // farther, the tick's build budget holds.
    const bool small = double(settings.tile_cells) * settings.cell_size >= *radius;
    return nav_query(*world, small,
                     [&](engine::NavGrid& nav, const engine::NavProbe& probe)
                         -> engine::NavResult<std::optional<engine::Vec3>> {
                       auto node = nav.nearest_walkable(probe, *pos, float(*radius));
                       // The failure must be tested before the empty answer, since reading the
                       // optional of a failed result is not allowed.
                       if (!node) return engine::nav_fail(node.error());
                       if (!*node) return std::nullopt;
                       const float size = nav.settings().cell_size;
                       // The node counts cells, so half a cell is added to reach the middle: x 3
                       // with cells of 0.5 gives 1.75. The height comes from the grid.
                       return engine::Vec3{(float((*node)->x) + 0.5f) * size, nav.cell_center(**node),
                                           (float((*node)->z) + 0.5f) * size};
                     });
  }();
  if (!found) return luau::vm_fail("nav_nearest: " + found.error().text());
  // Nothing walkable within the radius, or no world, gives nil.
  if (!*found) {
    c.push_nil();
    return 1;
  }
  return push_vec3(c, **found);
}

VmResult<int> g_nav_events(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  std::vector<engine::NavEvent> events;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    // Copied whole, because the entity objects and tables below are made after the borrow has
    // ended.
    events = world->tick_events.nav;
  }
  return push_list(c, std::span<const engine::NavEvent>(events), [&](const engine::NavEvent& e) -> VmResult<luau::Value> {
    auto entity = entity_value(c.vm(), e.entity);
    // Returning the failed value ends push_list, so the script gets the VM's error and no partial
    // list.
    if (!entity) return entity;
    return new_record(c.vm(), {{"entity", *entity},
                               {"kind", luau::Value::string(e.arrived ? "arrived" : "unreachable")}});
  });
}

VmResult<int> g_stat_events(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  std::vector<engine::StatEvent> events;
  if (world) {
    auto borrow = script_state(c.vm()).read();
    events = world->tick_events.stat;
  }
  return push_list(c, std::span<const engine::StatEvent>(events), [&](const engine::StatEvent& e) -> VmResult<luau::Value> {
    auto entity = entity_value(c.vm(), e.entity);
    if (!entity) return entity;
    // An expired event names an effect and the others name a stat, so the key changes with the
    // kind: { effect = "burn", kind = "expired" } against { stat = "health", kind = "max" }.
    const bool expired = e.event == engine::kStatExpired;
    // Whatever is neither expired nor max is reported as "min", so a new event kind needs its own
    // case here.
    const char* kind = expired ? "expired" : e.event == engine::kStatMax ? "max" : "min";
    return new_record(c.vm(), {{"entity", *entity},
                               {expired ? "effect" : "stat", luau::Value::string(e.name)},
                               {"kind", luau::Value::string(kind)}});
  });
}

}  // namespace

void add_cell_globals(GlobalRows& globals) {
  // The signatures are descriptive text; the bodies above do their own argument checks.
  globals.add({
      {"cell_of", "cell_of(pos) -> #{ x, z }", g_cell_of},
      {"cell_loaded", "cell_loaded(x, z) -> bool", g_cell_loaded},
      {"cell_events", "cell_events() -> Array", g_cell_events},
      {"find_path", "find_path(from, to) -> Map", g_find_path},
      {"nav_walkable", "nav_walkable(pos) -> bool", g_nav_walkable},
      {"nav_nearest", "nav_nearest(pos, radius) -> Vec3 or ()", g_nav_nearest},
      {"nav_events", "nav_events() -> Array", g_nav_events},
      {"stat_events", "stat_events() -> Array", g_stat_events},
  });
}

}  // namespace hv::play::api
