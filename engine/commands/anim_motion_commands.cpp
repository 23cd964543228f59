/*
 * Runs the anim and motion commands: each changes one entity if asked, then builds its reply from
 * the engine's state after that change. The anim reply is the same full report whether or not
 * something was set or fired. The motion reply is short for an entity that was just started or
 * stopped, and a listing of the runners otherwise. Errors from the lower layers are passed on by
 * their message.
 */
#include "engine/commands/anim_motion_commands.h"

#include <cmath>

#include "engine/anim/anim_instance.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/attach.h"
#include "engine/anim/motion.h"
#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "engine/desc/component_forms.h"
#include "engine/desc/number_forms.h"

namespace hv::engine {
namespace {

json::Value anim_report(const Engine& e) {
  json::Value graphs = json::Value::array();
  for (const auto& [id, in] : e.anim.instances) {
    json::Value params = json::Value::object();
    // A parameter holds either a number or a flag, and its kind tells which of the two fields
    // counts.
    for (const auto& [name, p] : in.params)
      params.set(name, p.kind == ParamKind::Float ? f32_to_json(p.number) : json::Value(p.flag));
    json::Value g = json::Value::object();
    g.set("id", id);
    g.set("name", e.entities.name(id));
    g.set("def", in.graph_name);
    g.set("model", in.model_name);
    g.set("state", in.state);
    // JSON has no infinity or NaN, so such a phase is written as null.
    g.set("phase", std::isfinite(in.phase) ? json::Value(in.phase) : json::Value());
    // Null means that no fade is running.
    g.set("fading_from", in.fade ? json::Value(in.fade->from) : json::Value());
    g.set("params", std::move(params));
    graphs.push_back(std::move(g));
  }
  json::Value attached = json::Value::array();
  for (const auto& [id, a] : e.anim.attachments) {
    json::Value item = json::Value::object();
    item.set("id", id);
    item.set("name", e.entities.name(id));
    item.set("attach", attach_field_to_value(attach_block_of(a, e.entities)));
    attached.push_back(std::move(item));
  }
  json::Value defs = json::Value::array();
  for (const std::string& name : graph_names(e.anim.graphs)) defs.push_back(name);
  json::Value events = json::Value::array();
  // Read from the tick's event list without emptying it, so asking twice within a tick shows the
  // same markers.
  for (const AnimEvent& ev : e.tick_events.anim) {
    json::Value item = json::Value::object();
    item.set("entity", ev.entity);
    item.set("event", ev.event);
    item.set("clip", ev.clip);
    events.push_back(std::move(item));
  }
  json::Value out = json::Value::object();
  out.set("graphs", std::move(graphs));
  out.set("attached", std::move(attached));
  out.set("defs", std::move(defs));
  out.set("events", std::move(events));
  return out;
}

json::Value motion_clip_names(const MotionState& motion) {
  json::Value names = json::Value::array();
  for (const auto& [name, def] : motion.clips) names.push_back(name);
  return names;
}

// The short reply after play or stop. A null clip says the entity has no runner, which is what a
// stop leaves behind.
json::Value motion_state_json(const Engine& e, EntityId id) {
  json::Value out = json::Value::object();
  auto runner = e.motion.runners.find(id);
  out.set("clip", runner == e.motion.runners.end() ? json::Value() : json::Value(runner->second.clip));
  out.set("clips", motion_clip_names(e.motion));
  out.set("entity", id);
  return out;
}

json::Value motion_listing(const Engine& e) {
  json::Value running = json::Value::array();
  for (const auto& [id, r] : e.motion.runners) {
    json::Value item = json::Value::object();
    item.set("entity", id);
    item.set("clip", r.clip);
    // Rounded to whole milliseconds: 1.23456 is shown as 1.235. The runner's own time is
    // untouched.
    item.set("time", f32_to_json(std::round(r.time * 1000.0f) / 1000.0f));
    item.set("speed", f32_to_json(r.speed));
    // A clip that does not loop holds its last pose once it is through.
    item.set("playing", (r.def && r.def->loop) || r.time < r.duration);
    running.push_back(std::move(item));
  }
  json::Value out = json::Value::object();
  out.set("clips", motion_clip_names(e.motion));
  out.set("running", std::move(running));
  return out;
}

}  // namespace

// set and fire may come together and then share one entity. Parameters are set first, and a
// failure there returns before a trigger is fired. With neither given, no entity is looked up and
// the command only reports.
Result<json::Value> run_anim_command(Engine& engine, const json::Value& args) {
  const json::Value* set = args.find("set");
  const json::Value* fire = args.find("fire");
  if (set || fire) {
    Result<EntityId> id = resolve_entity_arg(engine, args);
    if (!id) return fail(std::move(id.error().message));
    if (set) {
      if (!set->is_object()) return fail("set must be { parameter: value }");
      for (const json::Member& m : set->members()) {
        // Looked up once per parameter, so an empty set object passes even for an entity without
        // an anim field.
        auto in = engine.anim.instances.find(*id);
        if (in == engine.anim.instances.end()) return fail("the entity has no anim field");
        // Parameters go in one by one in the order given; the first one refused ends the command,
        // and those before it stay set.
        if (Status s = set_anim_param(in->second, std::string(m.key.as_string()), m.value); !s)
          return fail(std::move(s.error().message));
      }
    }
    if (fire) {
      // The names are collected before the first is fired, so a list such as ["jump", 3] is
      // refused with nothing fired.
      std::vector<std::string> triggers;
      if (fire->is_string()) {
        triggers.emplace_back(fire->as_string());
      } else if (fire->is_array()) {
        for (const json::Value& t : fire->items()) {
          if (!t.is_string()) return fail("fire must be a trigger name or a list of them");
          triggers.emplace_back(t.as_string());
        }
      } else {
        return fail("fire must be a trigger name or a list of them");
      }
      for (const std::string& t : triggers)
        if (Status s = fire_anim_trigger(engine.anim, *id, t); !s) return fail(std::move(s.error().message));
    }
  }
  return anim_report(engine);
}

Result<json::Value> run_motion_command(Engine& engine, const json::Value& args) {
  const json::Value* stop = args.find("stop");
  const json::Value* play = args.find("play");
  // Only a true stop counts, and it wins over play; stop: false falls through to the play branch.
  if (stop && stop->is_bool() && stop->as_bool()) {
    Result<EntityId> id = resolve_entity_arg(engine, args);
    if (!id) return fail(std::move(id.error().message));
    // Erasing an entity that has no runner does nothing, so stopping twice is no error.
    engine.motion.runners.erase(*id);
    return motion_state_json(engine, *id);
  }
  if (play && play->is_string()) {
    Result<EntityId> id = resolve_entity_arg(engine, args);
    if (!id) return fail(std::move(id.error().message));
    const json::Value* speed = args.find("speed");
    // A missing speed, or one that is not a number, means normal speed, 1.
    const float s = speed && speed->is_number() ? static_cast<float>(speed->as_double()) : 1.0f;
    if (Status started = play_motion(engine.motion, *id, std::string(play->as_string()), s, engine.entities); !started)
      return fail(std::move(started.error().message));
    return motion_state_json(engine, *id);
  }
  // Also reached when play is not a string: the reply is then the listing, not an error.
  return motion_listing(engine);
}

}  // namespace hv::engine
