// The entity methods that drive the entity's animation graph and model
// animations, read and force its AI, play sounds at it and start or stop
// the particle emitters that follow it.

#include <cmath>
#include <optional>
#include <string>

#include "audio/forms/all_fields.h"
#include "engine/ai/ai_runtime.h"
#include "engine/anim/anim_instance.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/model_playback.h"
#include "engine/core/engine.h"
#include "engine/particles/particles.h"
#include "json/read/read.h"
#include "play/api/api_globals.h"
#include "play/api/entity_api.h"

namespace hv::play::api {

// The options of a model animation; every key optional.
struct AnimOpts {
  // A key the script leaves out stays empty here, so anim_play_options can tell it from a given
  // value: loop = false stays false, while a missing loop becomes true.
  std::optional<float> speed;
  std::optional<bool> loop;
  std::optional<float> fade;
  std::optional<float> start;
  bool operator==(const AnimOpts&) const = default;
};

// The tag parameter carries no data; it selects this overload for AnimOpts, which
// json::read<AnimOpts> in method_play_animation relies on. The form is built on the first call and
// kept for later ones. A field added to AnimOpts needs a row here to be read from a script's
// table.
json::Form<AnimOpts> json_form(json::Tag<AnimOpts>) {
  static const auto form = audio::all_fields(json::record<AnimOpts>("AnimOpts", {
                                                                                    {"speed", &AnimOpts::speed},
                                                                                    {"loop", &AnimOpts::loop},
                                                                                    {"fade", &AnimOpts::fade},
                                                                                    {"start", &AnimOpts::start},
                                                                                }),
                                             4);
  return form;
}

namespace {

// Speed 1, looping, a 0.2 s cross-fade (below 0 is none), from the start.
engine::PlayOptions anim_play_options(const AnimOpts& o) {
  engine::PlayOptions p;
  p.speed = o.speed.value_or(1.0f);
  p.looping = o.loop.value_or(true);
  // A missing fade gives 0.2 and a given 0.5 stays 0.5, while -1 or NaN gives 0, because NaN > 0
  // is false. Speed and start get no such clamp and pass through as given.
  const float fade = o.fade.value_or(0.2f);
  p.fade = fade > 0 ? fade : 0.0f;
  p.start = o.start.value_or(0.0f);
  return p;
}

// Both arguments are read before the entity is looked up, so a wrong argument is reported first,
// even for an entity that is gone.
VmResult<int> method_set_anim(Call& c, engine::EntityId id) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // An explicit nil counts as an argument and gets past this check; read_number below then refuses
  // it with its own message.
  if (auto ok = need_arg(c, 2); !ok) return std::unexpected(ok.error());
  json::Value value;
  if (c.kind(2) == luau::Kind::Boolean) {
    value = json::Value(c.boolean(2));
  } else {
    auto n = read_number(c, 2);
    if (!n) return std::unexpected(n.error());
    // JSON has no NaN or infinity, so for those value stays default-constructed and set_anim_param
    // decides what to make of it.
    if (std::isfinite(*n)) value = json::Value(*n);
  }
  auto world = live_entity(c.vm(), id, "set_anim");
  if (!world) return std::unexpected(world.error());
  // The lambda bounds the write borrow, which is given back before the error is built below.
  // fire_anim, play_animation, set_ai_state and particles_play have the same shape.
  Status done = [&]() -> Status {
    auto borrow = script_state(c.vm()).write();
    auto it = (*world)->anim.instances.find(id);
    if (it == (*world)->anim.instances.end()) return fail("the entity has no anim field");
    return engine::set_anim_param(it->second, *name, value);
  }();
  if (!done) return method_fail("set_anim", done.error().message);
  return 0;
}

// There is no search for the graph instance here, as set_anim has: fire_anim_trigger gets the
// whole animation state with the id, and its failure becomes the script's error.
VmResult<int> method_fire_anim(Call& c, engine::EntityId id) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  auto world = live_entity(c.vm(), id, "fire_anim");
  if (!world) return std::unexpected(world.error());
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    return engine::fire_anim_trigger((*world)->anim, id, *name);
  }();
  if (!done) return method_fail("fire_anim", done.error().message);
  return 0;
}

// A missing entity is no error here: without a lent world, with the entity gone or with no state
// name, the answer is "none".
VmResult<int> method_anim_state(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  std::string name = "none";
  {
    // anim_state_name returns a pointer, so the text is copied into name while the read borrow is
    // still held; the push comes after the borrow has ended.
    auto borrow = script_state(c.vm()).read();
    if (world && world->entities.get(id))
      if (const std::string* state = engine::anim_state_name(world->anim, id)) name = *state;
  }
  return push_string(c, name);
}

VmResult<int> method_play_animation(Call& c, engine::EntityId id) {
  auto clip = method_string(c, 1);
  if (!clip) return std::unexpected(clip.error());
  AnimOpts opts;
  // Options passed as nil count as left out, so opts stays empty and anim_play_options fills in
  // its defaults.
  if (given(c, 2)) {
    auto map = read_map(c, 2);
    if (!map) return std::unexpected(map.error());
    Result<AnimOpts> read = json::read<AnimOpts>(*map);
    if (!read) return luau::vm_fail("play_animation options: " + read.error().message);
    opts = *read;
  }
  engine::Engine* world = lent_engine(c.vm());
  Status done = [&]() -> Status {
    auto borrow = script_state(c.vm()).write();
    // The entity is checked under the same write borrow that starts the animation, instead of
    // through live_entity beforehand. No lent world and no such entity give the same message.
    if (!world || !world->entities.get(id)) return fail("no entity " + std::to_string(id));
    // A graph drives the model from its first tick on; before that its
    // entity is refused all the same.
    if (world->anim.instances.contains(id))
      return fail("entity " + std::to_string(id) +
                  " runs an animation graph (its anim field); set graph parameters instead of calling play_animation");
    return engine::play_animation(world->playback, world->entities, world->asset_names, id, *clip,
                                  anim_play_options(opts));
  }();
  if (!done) return luau::vm_fail(done.error().message);
  return 0;
}

// Does nothing, without an error, when there is no world or no playback entry. An entry driven by
// a graph is left alone, so a script cannot halt a graph's model from here. A stopped entry stays
// in the table with playing cleared.
VmResult<int> method_stop_animation(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (!world) return 0;
  auto it = world->playback.entries.find(id);
  if (it != world->playback.entries.end() && !it->second.graph_driven) it->second.playing = false;
  return 0;
}

// Answers "none" in the same cases as method_anim_state, and likewise pushes after the read borrow
// has ended.
VmResult<int> method_ai_state(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  std::string name = "none";
  {
    auto borrow = script_state(c.vm()).read();
    if (world && world->entities.get(id))
      if (auto state = engine::ai_state_name(world->ai, id)) name = std::move(*state);
  }
  return push_string(c, name);
}

VmResult<int> method_set_ai_state(Call& c, engine::EntityId id) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  auto world = live_entity(c.vm(), id, "set_ai_state");
  if (!world) return std::unexpected(world.error());
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    // The AI state and the tick's AI events go in from the same engine, under one write borrow.
    return engine::set_ai_state((*world)->ai, id, *name, (*world)->tick_events.ai);
  }();
  if (!done) return method_fail("set_ai_state", done.error().message);
  return 0;
}

// The result has three shapes, the string "player", an entity value or nil, so a script has to
// look at its type before using it as an entity.
VmResult<int> method_ai_target(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  // Starting from None makes the answer nil when no world is lent. The pair is a copy, so the
  // switch can push its result after the borrow has ended.
  std::pair<engine::AiTargetKind, engine::EntityId> target{engine::AiTargetKind::None, 0};
  {
    auto borrow = script_state(c.vm()).read();
    if (world) target = engine::ai_target(world->ai, id);
  }
  switch (target.first) {
    case engine::AiTargetKind::Player: return push_string(c, "player");
    case engine::AiTargetKind::Entity: return push_entity(c, target.second);
    case engine::AiTargetKind::None: break;
  }
  // The nil is pushed and counted as one result, so the script gets a value to compare instead of
  // an empty result list.
  c.push_nil();
  return 1;
}

VmResult<int> method_play_sound(Call& c, engine::EntityId id) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // The name is read here; the options at argument 2 are left to play_sound_step, which also gets
  // the entity's id.
  return play_sound_step(c, *name, 2, id);
}

VmResult<int> method_particles_play(Call& c, engine::EntityId id) {
  auto name = method_string(c, 1);
  if (!name) return std::unexpected(name.error());
  auto world = live_entity(c.vm(), id, "particles_play");
  if (!world) return std::unexpected(world.error());
  Status done = [&] {
    auto borrow = script_state(c.vm()).write();
    // The record is dereferenced without a null check, which rests on live_entity having found the
    // entity above. r refers into the entity table, so it must not be used beyond this borrow.
    const engine::EntityRecord& r = *(*world)->entities.get(id);
    return (*world)->particles.play_on_entity(id, r.position, r.rotation, *name);
  }();
  if (!done) return method_fail("particles_play", done.error().message);
  return 0;
}

// The entity is not looked up first, so a script may call this for one that is already gone
// without an error. Without a lent world nothing happens.
VmResult<int> method_particles_stop(Call& c, engine::EntityId id) {
  engine::Engine* world = lent_engine(c.vm());
  auto borrow = script_state(c.vm()).write();
  if (world) world->particles.stop_on_entity(id);
  return 0;
}

}  // namespace

// A row holds the script's name for the method, its signature text and the function. Several names
// are repeated as literals in the live_entity and method_fail calls, so a rename has to change
// both places. The entity arrives as id and is not counted among the arguments:
// particles_play(entity, name) reads name at position 1.
void add_anim_ai_methods(EntityMethodRows& methods) {
  methods.add({
      {"set_anim", "e.set_anim(param, value)", method_set_anim},
      {"fire_anim", "e.fire_anim(trigger)", method_fire_anim},
      {"anim_state", "e.anim_state() -> string", method_anim_state},
      {"play_animation", "e.play_animation(name, opts?)", method_play_animation},
      {"stop_animation", "e.stop_animation()", method_stop_animation},
      {"ai_state", "e.ai_state() -> string", method_ai_state},
      {"set_ai_state", "e.set_ai_state(name)", method_set_ai_state},
      {"ai_target", "e.ai_target() -> entity, \"player\" or ()", method_ai_target},
      {"play_sound", "play_sound(name, opts?) -> int", method_play_sound},
      {"particles_play", "particles_play(entity, name)", method_particles_play},
      {"particles_stop", "particles_stop(entity)", method_particles_stop},
  });
}

}  // namespace hv::play::api
