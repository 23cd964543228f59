#include "engine/commands/dispatch.h"

#include "audio/engine/report.h"
#include "engine/commands/ai_command.h"
#include "engine/commands/anim_motion_commands.h"
#include "engine/commands/brush_commands.h"
#include "engine/commands/nav_command.h"
#include "engine/commands/net_command.h"
#include "engine/commands/pad_command.h"
#include "engine/commands/physics_commands.h"
#include "engine/commands/sound_commands.h"
#include "engine/commands/terrain_command.h"
#include "engine/commands/input_commands.h"
#include "engine/commands/setting_commands.h"
#include "engine/commands/sky_particles_commands.h"
#include "engine/commands/spawn_set.h"
#include "engine/commands/world_commands.h"
#include "engine/commands/events_command.h"
#include "engine/commands/look_command.h"
#include "engine/commands/model_commands.h"
#include "engine/components/component_registry.h"
#include "engine/core/engine.h"
#include "engine/input/input_report.h"
#include "engine/world/entity_json.h"
#include "json/text/quote.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

EngineCommandResult from(Result<json::Value> r) {
  if (!r) return EngineCommandResult::failed(std::move(r.error().message));
  return EngineCommandResult::reply(std::move(*r));
}

EngineCommandResult entity_outcome(const Engine& engine, Result<std::pair<EntityId, EntityDesc>> r) {
  if (!r) return EngineCommandResult::failed(std::move(r.error().message));
  return EngineCommandResult::reply(entity_reply(engine, r->first));
}

}  // namespace

Result<EntityId> resolve_entity_arg(const Engine& engine, const json::Value& args) {
  if (args.is_object()) {
    if (const json::Value* id = args.find("id"); id && id->kind() == json::Kind::PosInt) {
      const EntityId wanted = id->number().u;
      if (engine.entities.position(wanted)) return wanted;
      return fail("no entity with id " + std::to_string(wanted));
    }
    if (const json::Value* name = args.find("name"); name && name->is_string()) {
      if (std::optional<EntityId> found = engine.entities.first_named(name->as_string())) return *found;
      return fail("no entity named " + json::quote(name->as_string()));
    }
  }
  return fail("give \"id\" or \"name\"");
}

json::Value entity_reply(const Engine& engine, EntityId id) {
  const EntityRecord* record = engine.entities.get(id);
  if (!record) return {};
  json::Value out = entity_state_to_json(id, engine.entities.name(id), *record, engine.asset_names);
  add_component_blocks(engine, id, out);
  return out;
}

void append_entity_reply(std::string& out, const Engine& engine, EntityId id) {
  const std::optional<size_t> at = engine.entities.position(id);
  if (!at) {
    out += "null";
    return;
  }
  // Kept in step with entity_reply above; the record alone is written
  // without building a value first.
  if (has_component_blocks(engine, id)) {
    json::append_text(out, entity_reply(engine, id));
    return;
  }
  append_entity_state_json(out, id, engine.entities.names()[*at], engine.entities.records()[*at],
                           engine.asset_names);
}

EngineCommandResult run_engine_command(Engine& engine, const FrameInfo& frame, std::string_view name,
                                       const json::Value& given) {
  static const json::Value kNoMembers = json::Value::object();
  const json::Value& args = given.is_object() ? given : kNoMembers;
  using R = EngineCommandResult;

  // By length first, then bytes: most names are told apart by length alone.
  switch (name.size()) {
    case 2:
      if (name == "ai") return from(run_ai_command(engine, args));
      break;
    case 3:
      if (name == "get") {
        Result<EntityId> id = resolve_entity_arg(engine, args);
        if (!id) return R::failed(std::move(id.error().message));
        return R::reply(entity_reply(engine, *id));
      }
      if (name == "set") return entity_outcome(engine, run_set_command(engine, args));
      if (name == "key") return from(run_key_command(engine, args));
      if (name == "sky") return from(run_sky_command(engine, args));
      if (name == "pad") return from(run_pad_command(args, engine.input, engine.pending_pad_releases));
      if (name == "nav") return from(run_nav_command(engine, args));
      if (name == "net") return from(run_net_command(engine, args));
      if (name == "rig") return from(run_rig_command(engine, args));
      break;
    case 4:
      if (name == "info") return R::reply(run_info_command(engine, frame));
      if (name == "list") return R::reply(run_list_command(engine, args));
      if (name == "time") return from(run_time_command(engine, args));
      if (name == "quit") return R::reply(run_quit_command(engine));
      if (name == "anim") return from(run_anim_command(engine, args));
      if (name == "look") return from(run_look_command(engine, args));
      if (name == "push") {
        Result<EntityId> id = resolve_entity_arg(engine, args);
        if (!id) return R::failed(std::move(id.error().message));
        return from(run_push_command(engine, args, *id));
      }
      if (name == "play") return from(run_play_sound_command(engine, args));
      if (name == "stop") return R::reply(run_stop_command(engine, args));
      break;
    case 5:
      if (name == "spawn") return entity_outcome(engine, run_spawn_command(engine, args));
      if (name == "clear") return R::reply(run_clear_command(engine));
      if (name == "input") return R::reply(input_report(engine.input));
      if (name == "joint") return from(run_joint_command(engine, args));
      if (name == "paint") return from(run_paint_command(engine, args));
      if (name == "mouse") {
        if (args.contains("x") || args.contains("y")) return from(run_mouse_point(args, engine));
        if (args.contains("dx") || args.contains("dy")) return from(run_mouse_move(args, engine.input));
        return from(run_mouse_button(engine, args));
      }
      break;
    case 6:
      if (name == "remove") return from(run_remove_command(engine, args));
      if (name == "camera") return from(run_camera_args(engine, args));
      if (name == "events") return from(run_events_command(engine, args));
      if (name == "motion") return from(run_motion_command(engine, args));
      if (name == "sculpt") return from(run_sculpt_command(engine, args));
      if (name == "sounds") return R::reply(audio::sounds_report(engine.audio));
      break;
    case 7:
      if (name == "physics") return from(run_physics_command(engine, args));
      if (name == "raycast") return from(run_raycast_command(engine, args));
      if (name == "animate") return from(run_animate_command(engine, args));
      if (name == "texture") return from(run_texture_command(engine, args));
      if (name == "terrain") return R::reply(run_terrain_command(engine, args));
      break;
    case 8:
      if (name == "lighting") return from(run_lighting_command(engine, args));
      if (name == "material") return from(run_material_command(engine, args));
      break;
    case 9:
      if (name == "materials") return R::reply(materials_report(engine));
      if (name == "particles") return from(run_particles_command(engine, args));
      break;
    case 15:
      if (name == "terrain_history") return from(run_terrain_history_command(engine, args));
      break;
    default:
      break;
  }
  // A name of the command table without a handler here is answered by the
  // router: "<name> is not available in this build yet".
  return {};
}

}  // namespace hv::engine
