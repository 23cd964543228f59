// The Ent object: a handle holding an entity id. Reading a field reads the
// world at once, writing one changes it at once; method names give bound
// functions; every other name is a variable of the entity, kept by the
// script host. A removed entity reads "gone" values and ignores writes,
// after the value checks have run.

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/anim/model_playback.h"
#include "engine/core/engine.h"
#include "engine/desc/light_form.h"
#include "engine/math/color.h"
#include "engine/math/rotation.h"
#include "engine/world/entity_build.h"
#include "play/api/api_globals.h"
#include "play/api/entity_api.h"
#include "play/script/entity_spawn.h"
#include "play/script/host_records.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

using engine::Vec3;

// Being in this list is what makes a name a property: ent_index and ent_newindex look here before
// they try methods and variables. A new entry also needs its own branch in read_property and,
// unless it is read only, in write_property.
struct Property {
  std::string_view name;
  std::string_view expected;
};

// In the order of the property table; the texts are what a refused write shows.
constexpr std::array<Property, 24> kProperties = {{
    {"position", "a vec3"},
    {"rotation", "a vec3 of degrees"},
    {"scale", "a number or a vec3"},
    {"color", "a \"#rrggbb\" string"},
    {"emissive", "a number"},
    {"roughness", "a number"},
    {"metallic", "a number"},
    {"material", "a material name, or \"mesh\" for the mesh's own"},
    {"light", "a map of light fields, true or false"},
    {"animation", "nothing (read only; use play_animation)"},
    {"visible", "true or false"},
    {"tag", "an integer"},
    {"mesh", "a mesh name"},
    {"name", "a string"},
    {"body", "\"none\", \"static\", \"dynamic\", \"kinematic\" or \"character\""},
    {"velocity", "a vec3"},
    {"mass", "a number"},
    {"bounce", "a number"},
    {"friction", "a number"},
    {"sensor", "true or false"},
    {"id", "nothing (read only)"},
    {"alive", "nothing (read only)"},
    {"grounded", "nothing (read only)"},
    {"forward", "nothing (read only)"},
}};

// The pointer aims into a constant table, so it stays valid for the whole run. Null sends the
// caller on to methods and variables.
const Property* find_property(std::string_view key) {
  for (const Property& p : kProperties)
    if (p.name == key) return &p;
  return nullptr;
}

engine::EntityId self_id(const Call& c) { return c.userdata(1, host_record(c.vm()).ent_type)->id; }

// ---- reads ------------------------------------------------------------------

std::string_view name_at(const engine::NameTable& table, uint32_t id) {
  // An id past the end gives an empty view: with three names, id 3 gives nothing. read_property
  // shows that as "" for a mesh and as the mesh's own material for a material.
  return id < table.names.size() ? std::string_view(table.names[id]) : std::string_view();
}

// Follows the entity to its playback entry, model and clip, and gives "" as soon as a link is
// missing. The clip number has to be tested against the model's clips before it is used as an
// index.
std::string animation_name(const engine::Engine& world, engine::EntityId id) {
  auto it = world.playback.entries.find(id);
  if (it == world.playback.entries.end() || !it->second.playing) return "";
  const engine::AnimatedModel* model = world.playback.find_model(it->second.model);
  if (!model || !model->model || it->second.clip >= model->model->clips.size()) return "";
  return model->model->clips[it->second.clip].name;
}

// Expects a key that find_property accepted. The last case takes whatever is left as the light, so
// a new property without a branch would read as one.
VmResult<int> read_property(Call& c, engine::EntityId id, std::string_view key) {
  engine::Engine* world = lent_engine(c.vm());
  const engine::EntityRecord* r = world ? world->entities.get(id) : nullptr;
  // id and alive come before the test for a missing record because they have an answer without
  // one: the handle's own id, and false.
  if (key == "id") return push_number(c, double(id));
  if (key == "alive") return push_bool(c, r != nullptr);
  if (!r) {
    // The "gone" values.
    if (key == "scale") return push_vec3(c, {1, 1, 1});
    if (key == "forward") return push_vec3(c, {0, 0, -1});
    if (key == "position" || key == "rotation" || key == "velocity") return push_vec3(c, {});
    if (key == "mesh" || key == "name" || key == "color" || key == "animation") return push_string(c, "");
    if (key == "material") return push_string(c, "mesh");
    if (key == "body") return push_string(c, "none");
    if (key == "sensor" || key == "visible" || key == "grounded") return push_bool(c, false);
    if (key == "light") {
      c.push_nil();
      return 1;
    }
    return push_number(c, 0);
  }
  if (key == "position") return push_vec3(c, r->position);
  if (key == "rotation") {
    // The record holds a quaternion, so the degrees are worked out on each read. One turn can be
    // written as several sets of angles, so a script may not get back the three numbers it wrote.
    std::array<float, 3> d = engine::quat_to_euler_degrees(r->rotation);
    return push_vec3(c, {d[0], d[1], d[2]});
  }
  if (key == "scale") return push_vec3(c, r->scale);
  if (key == "forward") return push_vec3(c, rotate(r->rotation, {0, 0, -1}));
  if (key == "velocity") return push_vec3(c, world->physics.linear_velocity(id));
  if (key == "color") return push_string(c, engine::color_to_rgb8(r->color));
  if (key == "emissive") return push_number(c, r->emissive);
  if (key == "roughness") return push_number(c, r->roughness);
  if (key == "metallic") return push_number(c, r->metallic);
  if (key == "mass") return push_number(c, r->mass);
  if (key == "bounce") return push_number(c, r->bounce);
  if (key == "friction") return push_number(c, r->friction);
  if (key == "tag") return push_number(c, r->tag);
  if (key == "visible") return push_bool(c, r->visible);
  if (key == "sensor") return push_bool(c, r->sensor);
  if (key == "grounded") return push_bool(c, world->physics.is_grounded(id));
  if (key == "body") return push_string(c, engine::kBodyNames[std::size_t(r->body)]);
  if (key == "name") return push_string(c, std::string(world->entities.name(id)));
  if (key == "mesh") return push_string(c, std::string(name_at(world->asset_names.meshes, r->mesh)));
  if (key == "material") {
    std::string_view m = name_at(world->asset_names.materials, r->material);
    return push_string(c, m.empty() ? std::string(engine::kMeshMaterialName) : std::string(m));
  }
  if (key == "animation") return push_string(c, animation_name(*world, id));
  // light
  if (r->light.kind == engine::kNoLight) {
    c.push_nil();
    return 1;
  }
  engine::EntityDesc desc = engine::EntityDesc::from_record("", *r, world->asset_names);
  if (!desc.light) {
    c.push_nil();
    return 1;
  }
  return push_json(c, engine::light_field_to_value(*desc.light));
}

// ---- writes -----------------------------------------------------------------

std::unexpected<luau::VmError> needs(const Property& p, const Call& c) {
  return luau::vm_fail("entity." + std::string(p.name) + " needs " + std::string(p.expected) + ", got " +
                       c.api_type_name(3));
}

// A number for a surface or body value: at least 0 (NaN 0), or within 0 to 1.
float at_least_zero(double v) {
  // Testing f > 0, which is false for NaN, sends NaN to 0 along with the negatives; 3.5 stays 3.5.
  float f = float(v);
  return f > 0 ? f : 0;
}
float zero_to_one(double v) {
  float f = float(v);
  return f > 0 ? (f < 1 ? f : 1) : 0;
}

// Converts the value, then resolves names, then changes the record. The first two stages run
// before the entity is looked up, so a write they refuse is refused for a gone entity as well.
VmResult<int> write_property(Call& c, engine::EntityId id, const Property& p) {
  const std::string_view key = p.name;
  const luau::Kind kind = c.kind(3);
  luau::Vm& vm = c.vm();
  // Read-only names have to stop here. Further down they would reach the number branch, where
  // ent.id = 5 would be accepted and then change nothing.
  if (key == "id" || key == "alive" || key == "grounded" || key == "forward" || key == "animation") return needs(p, c);

  // The value's kind, converted.
  std::optional<Vec3> vec;
  // The key decides which of these optionals is filled, and the assignments at the end dereference
  // them without a test, so the groups of keys here must match the uses there.
  std::optional<double> number;
  std::optional<std::string> text;
  std::optional<bool> flag;
  std::optional<Vec3> linear_color;
  std::optional<engine::LightField> light;
  if (key == "position" || key == "rotation" || key == "velocity") {
    auto v = read_vec3(c, 3);
    if (!v) return needs(p, c);
    vec = *v;
  } else if (key == "scale") {
    // A single number scales evenly: 2 gives (2, 2, 2).
    if (auto n = c.number(3)) vec = Vec3{float(*n), float(*n), float(*n)};
    else if (auto v = read_vec3(c, 3)) vec = *v;
    else return needs(p, c);
  } else if (key == "tag") {
    auto n = read_integer(c, 3);
    if (!n) return needs(p, c);
    // Negative tags become 0 and larger values keep their low 32 bits, so 4294967297 gives 1. A
    // double holds each 32-bit value exactly, so passing it through number loses nothing.
    number = double(*n < 0 ? 0 : uint32_t(uint64_t(*n)));
  } else if (key == "visible" || key == "sensor") {
    if (kind != luau::Kind::Boolean) return needs(p, c);
    flag = c.boolean(3);
  } else if (key == "color" || key == "mesh" || key == "name" || key == "body" || key == "material") {
    if (kind != luau::Kind::String) return needs(p, c);
    text = std::string(*c.string(3));
    if (key == "color") {
      auto linear = engine::resolve_color(engine::Color(*text));
      if (!linear) return luau::vm_fail(linear.error().message);
      linear_color = *linear;
    }
  } else if (key == "light") {
    // Nil is passed on as false, so ent.light = nil and ent.light = false do the same.
    json::Value value = kind == luau::Kind::Nil ? json::Value(false) : lua_to_json(vm, c.arg(3));
    auto field = engine::light_field_deserialize(value);
    if (!field) return luau::vm_fail(field.error().message);
    light = *field;
  } else {
    // The remaining keys are plain numbers. Their range is not checked but clamped when the record
    // is written, so a mass of -1 is accepted and stored as 0.
    auto n = c.number(3);
    if (!n) return needs(p, c);
    number = *n;
  }

  // Names resolve whether or not the entity still exists.
  engine::Engine* world = lent_engine(vm);
  // Taken after the conversion and held until the function returns, so the name lookup and the
  // change to the record happen under one borrow.
  auto write = script_state(vm).write();
  std::optional<uint32_t> index;
  engine::BodyKind body = engine::BodyKind::None;
  if (key == "mesh") {
    // Without an engine there are no mesh names to search, so the write is refused, while a
    // material can still be resolved against the built-in kinds.
    if (world) index = world->asset_names.find_mesh(*text);
    if (!index) return luau::vm_fail("unknown mesh " + *text);
  } else if (key == "material") {
    // Index 0 means the mesh's own material. An empty string is taken the same way as the keyword.
    if (text->empty() || *text == engine::kMeshMaterialName) {
      index = 0;
    } else {
      Result<uint32_t> m = world ? world->asset_names.resolve_material(*text)
                                 : engine::builtin_mesh_kinds().resolve_material(*text);
      if (!m) return luau::vm_fail(m.error().message);
      index = *m;
    }
  } else if (key == "body") {
    // The position in kBodyNames is used as the enum value, and read_property indexes the same
    // array by the enum, so the names must stay in the order of BodyKind.
    auto it = std::find(std::begin(engine::kBodyNames), std::end(engine::kBodyNames), *text);
    if (it == std::end(engine::kBodyNames))
      return luau::vm_fail("unknown body " + *text + "; use none, static, dynamic, kinematic, character");
    body = engine::BodyKind(it - std::begin(engine::kBodyNames));
  }
  // A missing engine is not an error: a write that passed the checks is dropped.
  if (!world) return 0;
  // Velocity goes to the physics world's next step, also for a gone entity.
  if (key == "velocity") {
    world->physics.velocity_requests.push_back({id, *vec});
    return 0;
  }
  // The record; a gone entity changes nothing.
  engine::EntityRecord* r = world->entities.get_mut(id);
  if (!r) return 0;
  if (key == "position") r->position = *vec;
  else if (key == "rotation") r->rotation = engine::quat_from_euler_degrees({vec->x, vec->y, vec->z});
  else if (key == "scale") r->scale = *vec;
  else if (key == "color") r->color = *linear_color;
  else if (key == "emissive") r->emissive = at_least_zero(*number);
  else if (key == "mass") r->mass = at_least_zero(*number);
  else if (key == "friction") r->friction = at_least_zero(*number);
  else if (key == "roughness") r->roughness = zero_to_one(*number);
  else if (key == "metallic") r->metallic = zero_to_one(*number);
  else if (key == "bounce") r->bounce = zero_to_one(*number);
  else if (key == "tag") r->tag = uint32_t(*number);
  else if (key == "visible") r->visible = *flag;
  else if (key == "sensor") r->sensor = *flag;
  else if (key == "mesh") r->mesh = *index;
  else if (key == "material") r->material = *index;
  else if (key == "body") r->body = body;
  else if (key == "name") world->entities.set_name(id, *text);
  else if (key == "light") {
    if (Status s = engine::apply_light_field(*light, r->light); !s) return luau::vm_fail(s.error().message);
  }
  return 0;
}

// ---- the metamethods --------------------------------------------------------

VmResult<int> ent_index(Call& c) {
  auto key = arg_text(c, 2);
  if (!key) return std::unexpected(key.error());
  engine::EntityId id = self_id(c);
  if (find_property(*key)) return read_property(c, id, *key);
  // The closure copies the id and the method name, so a script may keep the function in a variable
  // and call it later, and it still acts on this entity.
  if (is_entity_method(*key))
    return push_function(c, *key, [id, name = *key](Call& call) { return ent_call_method(call, id, name); });
  // An entity without a variable table is not an error; its variables read as nil.
  std::optional<luau::Value> vars = lookup_entity_table(c.vm(), id);
  c.push(vars ? c.vm().raw_get(*vars, luau::Value::string(*key)) : luau::Value());
  return 1;
}

VmResult<int> ent_newindex(Call& c) {
  auto key = arg_text(c, 2);
  if (!key) return std::unexpected(key.error());
  engine::EntityId id = self_id(c);
  if (const Property* p = find_property(*key)) return write_property(c, id, *p);
  // ent_index finds the method before it looks at variables, so a value stored under this name
  // could not be read back. It is refused rather than lost.
  if (is_entity_method(*key))
    return luau::vm_fail(*key + " is an entity method, so a variable cannot use that name; pick another, like my_" +
                         *key);
  auto vars = entity_for_id(c.vm(), id);
  if (!vars) return std::unexpected(vars.error());
  if (auto r = c.vm().raw_set(*vars, luau::Value::string(*key), c.arg(3)); !r) return std::unexpected(r.error());
  return 0;
}

// Gives text such as "entity 7 door". With no engine the name is empty and the text ends in the
// space after the id.
VmResult<int> ent_tostring(Call& c) {
  engine::EntityId id = self_id(c);
  engine::Engine* world = lent_engine(c.vm());
  std::string name = world ? std::string(world->entities.name(id)) : std::string();
  return push_string(c, "entity " + std::to_string(id) + " " + name);
}

// Two separate handles are equal when their ids are, whichever calls produced them.
VmResult<int> ent_eq(Call& c) {
  auto a = read_entity(c, 1);
  if (!a) return std::unexpected(a.error());
  auto b = read_entity(c, 2);
  if (!b) return std::unexpected(b.error());
  return push_bool(c, *a == *b);
}

}  // namespace

// The ent_type in the host record must already hold its tag when this runs, as the metamethods are
// tied to that tag.
void define_entity_type(luau::Vm& vm) {
  set_metamethods(vm, host_record(vm).ent_type.tag,
                  {{"__index", ent_index}, {"__newindex", ent_newindex}, {"__tostring", ent_tostring}, {"__eq", ent_eq}});
}

}  // namespace hv::play::api
