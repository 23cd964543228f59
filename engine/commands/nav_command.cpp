#include "engine/commands/nav_command.h"

#include <algorithm>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/number_forms.h"
#include "engine/nav/physics_probe.h"
#include "json/read/read.h"

namespace hv::engine {
namespace {

json::Value agents_json(const Engine& e) {
  json::Value agents = json::Value::array();
  for (const auto& [id, agent] : e.nav.agents) {
    json::Value item = json::Value::object();
    item.set("id", id);
    item.set("name", e.entities.name(id));
    item.set("state", nav_state_name(agent.state));
    const uint64_t left = agent.path.size() > agent.waypoint ? agent.path.size() - agent.waypoint : 0;
    item.set("path_points", left);
    item.set("partial", agent.partial);
    // A search that met tiles still building is asked again next tick.
    item.set("waiting_for_tiles", agent.needs_replan);
    item.set("speed", f32_to_json(agent.speed));
    json::Value target;
    if (std::optional<NavField> field = nav_agent_field(e.nav.agents, id, e.entities)) {
      json::Value block = nav_field_to_value(*field);
      if (const json::Value* t = block.find("target")) target = *t;
    }
    item.set("target", std::move(target));
    agents.push_back(std::move(item));
  }
  return agents;
}

json::Value nav_report(const Engine& e) {
  const NavGrid& nav = e.nav;
  json::Value out = json::Value::object();
  out.set("settings", json::to_value(nav.settings()));
  out.set("tiles", static_cast<uint64_t>(nav.tile_count()));
  out.set("pending", static_cast<uint64_t>(nav.queued_count()));
  out.set("built", nav.built);
  out.set("dropped", nav.dropped);
  out.set("build_ms", std::isfinite(nav.build_ms) ? json::Value(nav.build_ms) : json::Value());
  out.set("last_tick_ms", f32_to_json(nav.last_tick_ms));
  out.set("plans_last_tick", nav.plans_now);
  out.set("plan_ms_last_tick", f32_to_json(nav.plan_ms_now));
  out.set("build_budget_now_ms", f32_to_json(nav.build_budget_now()));
  out.set("plan_budget_now_ms", f32_to_json(nav.plan_budget_now()));
  out.set("agents", agents_json(e));
  out.set("debug", nav.debug_draw);
  return out;
}

}  // namespace

Result<json::Value> run_nav_command(Engine& engine, const json::Value& args) {
  if (const json::Value* debug = args.find("debug")) {
    if (!debug->is_bool()) return fail("debug must be true or false");
    engine.nav.debug_draw = debug->as_bool();
  }
  json::Value out = nav_report(engine);
  Result<std::optional<Vec3>> from = optional_vec3_arg(args, "from");
  if (!from) return fail(std::move(from.error().message));
  Result<std::optional<Vec3>> to = optional_vec3_arg(args, "to");
  if (!to) return fail(std::move(to.error().message));
  const PhysicsNavProbe probe(engine.physics);
  if (*from && *to) {
    NavResult<NavPath> path = engine.nav.find_path(probe, **from, **to);
    if (!path) return fail(path.error().text());
    json::Value p = json::Value::object();
    p.set("points", points_to_json(path->points));
    p.set("partial", path->partial);
    p.set("capped", path->capped);
    out.set("path", std::move(p));
  } else if (*from || *to) {
    return fail("give both from and to");
  }
  if (const json::Value* region = args.find("region")) {
    uint64_t limit = 2000;
    if (const json::Value* l = region->is_object() ? region->find("limit") : nullptr;
        l && l->kind() == json::Kind::PosInt)
      limit = l->number().u;
    Result<std::array<float, 2>> min = region_corner_arg(*region, "min");
    if (!min) return fail(std::move(min.error().message));
    Result<std::array<float, 2>> max = region_corner_arg(*region, "max");
    if (!max) return fail(std::move(max.error().message));
    Result<json::Value> cells = engine.nav.region_cells(probe, (*min)[0], (*min)[1], (*max)[0], (*max)[1], limit);
    if (!cells) return fail(std::move(cells.error().message));
    out.set("region", std::move(*cells));
  }
  return out;
}

}  // namespace hv::engine
