#include "engine/commands/activity.h"

#include <array>

#include "engine/core/engine.h"
#include "engine/terrain/ground.h"

namespace hv::engine {
namespace {

constexpr std::array<std::string_view, 16> kReadOnly = {
    "get",    "log",    "help",    "wait",    "info",    "list",      "files",    "events",
    "errors", "sounds", "project", "terrain", "profile", "raycast", "materials", "read_file"};

struct KindRow {
  std::string_view name;
  uint8_t kind;
};

constexpr KindRow kActivityKinds[] = {
    {"paint", 5},  {"texture", 5},    {"material", 5},   {"sculpt", 6},      {"spawn", 7},  {"prefab", 7},
    {"script", 9}, {"edit_file", 9},  {"write_file", 9}, {"check_script", 9}, {"raycast", 13}, {"camera", 14},
    {"play", 19},  {"stop", 19},
};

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

bool is_read_only_command(std::string_view name) {
  for (std::string_view n : kReadOnly) {
    if (n == name) return true;
  }
  return false;
}

std::optional<Vec3> command_target_position(const Engine& engine, const json::Value& args) {
  if (!args.is_object()) return std::nullopt;
  if (const json::Value* id = args.find("id"); id && id->kind() == json::Kind::PosInt) {
    const EntityRecord* r = engine.entities.get(id->number().u);
    return r ? std::optional<Vec3>(r->position) : std::nullopt;
  }
  if (const json::Value* name = args.find("name")) return position_named(engine, name);
  if (const json::Value* entity = args.find("entity")) return position_named(engine, entity);
  return std::nullopt;
}

CommandContext capture_command_context(const Engine& engine, std::string_view name, const json::Value& args) {
  CommandContext cx;
  const json::Value* list = name == "batch" && args.is_object() ? args.find("commands") : nullptr;
  if (list && list->is_array()) {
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
  cx.target = command_target_position(engine, cx.args);
  return cx;
}

ActivityNote classify_command(const CommandContext& cx, const Engine& engine) {
  ActivityNote note;
  const json::Value& args = cx.args;
  auto has = [&](std::string_view key) { return args.is_object() && args.contains(key); };
  bool known = false;
  if (cx.name == "set") {
    known = true;
    note.kind = has("position") ? 2 : has("rotation") ? 3 : has("scale") ? 4 : 1;
  } else {
    for (const KindRow& row : kActivityKinds) {
      if (row.name == cx.name) {
        note.kind = row.kind;
        known = true;
      }
    }
  }
  if (!known) {
    if (is_read_only_command(cx.name)) {
      if (!has("id") && !has("name")) return ActivityNote{};
      note.kind = 0;
    } else if (cx.name == "record" || cx.name == "screenshot") {
      return ActivityNote{};
    } else {
      note.kind = 1;
    }
  }

  std::optional<Vec3> point;
  if (cx.name == "paint" || cx.name == "sculpt") {
    const json::Value* x = args.is_object() ? args.find("x") : nullptr;
    const json::Value* z = args.is_object() ? args.find("z") : nullptr;
    if (x && z && x->is_number() && z->is_number()) {
      float fx = static_cast<float>(x->as_double());
      float fz = static_cast<float>(z->as_double());
      point = Vec3{fx, ground_height_at(engine, fx, fz), fz};
    }
  } else if (cx.name == "remove") {
    point = cx.target;
  } else {
    point = command_target_position(engine, args);
    if (!point && !cx.target) point = three_numbers(args.is_object() ? args.find("position") : nullptr);
    if (!point) point = cx.target;
  }
  note.state = point ? 1 : 0;
  if (point) note.point = *point;
  return note;
}

}  // namespace hv::engine
