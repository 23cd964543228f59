/*
 * Works out what a command did and where, in two steps around its run. capture_command_context
 * goes first and stores the name, the arguments and the target's position while the entity still
 * stands at its old place. classify_command then reads the engine as the command left it and falls
 * back on the stored position where the row or the arguments call for it.
 */
#include "engine/commands/activity.h"

#include "engine/core/engine.h"
#include "engine/terrain/ground.h"

namespace hv::engine {
namespace {

std::optional<Vec3> position_named(const Engine& engine, const json::Value* name) {
  if (!name || !name->is_string()) return std::nullopt;
  std::optional<EntityId> id = engine.entities.first_named(name->as_string());
  if (!id) return std::nullopt;
  return engine.entities.get(*id)->position;
}

std::optional<Vec3> three_numbers(const json::Value* v) {
  if (!v || !v->is_array() || v->size() != 3) return std::nullopt;
  for (const json::Value& c : v->items()) {
    if (!c.is_number()) return std::nullopt;
  }
  return Vec3{static_cast<float>((*v)[0].as_double()), static_cast<float>((*v)[1].as_double()),
              static_cast<float>((*v)[2].as_double())};
}

// A spot off the land, or a scene without built land, lies at height 0.
float ground_height_at(const Engine& engine, float x, float z) {
  return terrain_height_at(engine.terrain, x, z).value_or(0.0f);
}

}  // namespace

std::optional<Vec3> command_target_position(const Engine& engine, const json::Value& args) {
  if (!args.is_object()) return std::nullopt;
  // A whole, non-negative id decides alone: if no entity has it the answer is empty, and the name
  // is not tried. An id of another kind is passed over.
  if (const json::Value* id = args.find("id"); id && id->kind() == json::Kind::PosInt) {
    const EntityRecord* r = engine.entities.get(id->number().u);
    return r ? std::optional<Vec3>(r->position) : std::nullopt;
  }
  if (const json::Value* name = args.find("name")) return position_named(engine, name);
  if (const json::Value* entity = args.find("entity")) return position_named(engine, entity);
  return std::nullopt;
}

CommandContext capture_command_context(const Engine& engine, std::string_view name, const json::Value& args,
                                       const CommandSet& commands) {
  CommandContext cx;
  const CommandRow* row = commands.find(name);
  // Only a row marked notes_last_command is looked into as a batch; elsewhere an argument called
  // commands is plain data.
  const json::Value* list = row && row->notes_last_command && args.is_object() ? args.find("commands") : nullptr;
  if (list && list->is_array()) {
    // An empty batch leaves both the name and the arguments of the context unset.
    if (!list->empty()) {
      const json::Value& last = list->items().back();
      if (last.is_object()) {
        if (const json::Value* cmd = last.find("cmd"); cmd && cmd->is_string()) cx.name = cmd->as_string();
      }
      cx.args = last;
    }
  } else {
    cx.name = name;
    cx.args = args;
  }
  // Uses the stored arguments, not the ones passed in, so a batch points at the target of its last
  // command.
  cx.target = command_target_position(engine, cx.args);
  return cx;
}

ActivityNote classify_command(const CommandContext& cx, const Engine& engine, const CommandSet& commands) {
  ActivityNote note;
  const json::Value& args = cx.args;
  auto has = [&](std::string_view key) { return args.is_object() && args.contains(key); };
  const CommandRow* row = commands.find(cx.name);
  const uint8_t kind = row ? row->activity : 0;
  if (kind == kNoActivityNote) return ActivityNote{};
  // The row's function comes before its fixed kind, as the arguments may change the answer.
  if (row && row->activity_for) {
    note.kind = row->activity_for(args);
  } else if (kind != 0) {
    note.kind = kind;
  } else if (row && row->read_only) {
    // Only id and name count here; a read-only command that gives just entity makes no note.
    if (!has("id") && !has("name")) return ActivityNote{};
    note.kind = 0;
  } else {
    note.kind = 1;
  }

  std::optional<Vec3> point;
  // A command without a row is placed by the entity it names.
  const ActivityPoint where = row ? row->activity_point : ActivityPoint::Named;
  if (where == ActivityPoint::GroundAtXZ) {
    const json::Value* x = args.is_object() ? args.find("x") : nullptr;
    const json::Value* z = args.is_object() ? args.find("z") : nullptr;
    if (x && z && x->is_number() && z->is_number()) {
      float fx = static_cast<float>(x->as_double());
      float fz = static_cast<float>(z->as_double());
      point = Vec3{fx, ground_height_at(engine, fx, fz), fz};
    }
  } else if (where == ActivityPoint::TargetBefore) {
    // The place from before the run, which still holds if the command removed or moved the entity.
    point = cx.target;
  } else {
    point = command_target_position(engine, args);
    // The position argument is used only when the target was found neither now nor before, as for
    // something newly made. Otherwise the older position is the last resort.
    if (!point && !cx.target) point = three_numbers(args.is_object() ? args.find("position") : nullptr);
    if (!point) point = cx.target;
  }
  note.state = point ? 1 : 0;
  if (point) note.point = *point;
  return note;
}

}  // namespace hv::engine
