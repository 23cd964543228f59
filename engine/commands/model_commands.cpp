/*
 * Carries out the animate, rig, material and texture commands. Those that take a patch of settings
 * first strip the keys that are not part of it, then read the rest, so that a misspelt member
 * comes back as an error with a name hint. Animate changes the playback state and then builds its
 * reply from that same state, so the reply shows the outcome and not the request. Rig only reads.
 * The texture work is split so that a caller can have the generated pixels along with the reply.
 */
#include "engine/commands/model_commands.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include "engine/anim/anim_state.h"
#include "engine/anim/attach.h"
#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "engine/desc/material_form.h"
#include "engine/desc/number_forms.h"
#include "engine/terrain/texture_gen.h"
#include "json/names/suggest.h"
#include "json/read/read.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// Every member is optional so that an absent one can be told from a given one; run_animate_command
// picks the defaults.
struct AnimateArgs {
  std::optional<std::string> animation;
  std::optional<float> speed;
  std::optional<bool> loop;
  std::optional<float> fade;
  std::optional<float> start;
  std::optional<bool> stop;
};

json::Form<AnimateArgs> animate_args_form() {
  // Built on the first call and kept for later ones.
  static const json::Form<AnimateArgs> form = json::record<AnimateArgs>("AnimateArgs", {
                                                                                           {"animation", &AnimateArgs::animation},
                                                                                           {"speed", &AnimateArgs::speed},
                                                                                           {"loop", &AnimateArgs::loop},
                                                                                           {"fade", &AnimateArgs::fade},
                                                                                           {"start", &AnimateArgs::start},
                                                                                           {"stop", &AnimateArgs::stop},
                                                                                       });
  return form;
}

// The arguments without the keys the command itself reads.
json::Value without(const json::Value& args, std::initializer_list<std::string_view> keys) {
  json::Value out = json::Value::object();
  for (const json::Member& m : args.members()) {
    bool skip = false;
    for (std::string_view k : keys) skip = skip || m.key.as_string() == k;
    // Keys not named in the list pass through even when unknown, which leaves it to the reader to
    // refuse them.
    if (!skip) out.set(m.key.as_string(), m.value);
  }
  return out;
}

// To three decimals: 1.23456 becomes 1235 / 1000, so 1.235.
json::Value rounded3(float v) { return f32_to_json(std::round(v * 1000.0f) / 1000.0f); }

json::Value animate_reply(const Engine& e, EntityId id) {
  json::Value names = json::Value::array();
  const AnimatedModel* model = nullptr;
  if (const EntityRecord* record = e.entities.get(id)) {
    // The list of names comes from the mesh the entity has now, while the current clip below is
    // looked up in the model its playback entry names.
    model = e.playback.find_model(mesh_name_of(e.asset_names, *record));
    if (model)
      for (const asset::AnimClip& clip : model->model->clips) names.push_back(clip.name);
  }
  json::Value out = json::Value::object();
  out.set("animations", std::move(names));
  // An entity with no playback entry gets a null animation and none of the members after it, so a
  // reader can't count on loop, playing, speed or time.
  auto entry = e.playback.entries.find(id);
  if (entry == e.playback.entries.end()) {
    out.set("animation", json::Value());
    return out;
  }
  const ModelAnimation& a = entry->second;
  const AnimatedModel* playing = e.playback.find_model(a.model);
  // The clip index is checked against the model before use. A pose driven by a graph reports no
  // clip name, though its other playback values are still given.
  const bool named = playing && a.clip < playing->model->clips.size() && !a.graph_driven;
  out.set("animation", named ? json::Value(playing->model->clips[a.clip].name) : json::Value());
  out.set("loop", a.looping);
  out.set("playing", a.playing);
  out.set("speed", f32_to_json(a.speed));
  out.set("time", rounded3(a.time));
  return out;
}

}  // namespace

Result<json::Value> run_animate_command(Engine& engine, const json::Value& args) {
  Result<EntityId> id = resolve_entity_arg(engine, args);
  if (!id) return fail(std::move(id.error().message));
  // cmd, id and name are no members of AnimateArgs and would be refused if left in.
  Result<AnimateArgs> read = json::read<AnimateArgs>(without(args, {"cmd", "id", "name"}), animate_args_form());
  if (!read) return fail(json::suggest_name(read.error().message));
  // stop wins over an animation given with it. With neither, nothing changes and the command just
  // reports the current state.
  if (read->stop.value_or(false)) {
    if (auto entry = engine.playback.entries.find(*id); entry != engine.playback.entries.end()) {
      // The mesh slot goes back to the free list before the entry is erased, since the entry holds
      // the only number read here; without this the slot would not be offered again. Stopping an
      // entity that plays nothing is no error.
      if (entry->second.mesh_slot) engine.playback.free_slots.push_back(*entry->second.mesh_slot);
      engine.playback.entries.erase(entry);
    }
  } else if (read->animation) {
    // A graph drives the entity's pose even before its first tick.
    if (engine.anim.instances.contains(*id))
      return fail("entity " + std::to_string(*id) +
                  " runs an animation graph (its anim field); set graph parameters instead of calling play_animation");
    // With only an animation given, the clip loops at normal speed from its start, with a fade of
    // 0.2.
    PlayOptions options;
    options.speed = read->speed.value_or(1.0f);
    options.looping = read->loop.value_or(true);
    options.fade = read->fade.value_or(0.2f);
    options.start = read->start.value_or(0.0f);
    if (Status s = play_animation(engine.playback, engine.entities, engine.asset_names, *id, *read->animation, options);
        !s)
      return fail(std::move(s.error().message));
  }
  return animate_reply(engine, *id);
}

Result<json::Value> run_rig_command(const Engine& engine, const json::Value& args) {
  const json::Value* mesh = args.find("mesh");
  if (!mesh || !mesh->is_string()) return fail("mesh must be a glTF model name");
  // Looks among the animated models that playback knows, so a mesh name outside them is an unknown
  // model here.
  const AnimatedModel* model = engine.playback.find_model(mesh->as_string());
  if (!model) return fail("unknown model " + quote(mesh->as_string()));
  json::Value clips = json::Value::array();
  for (const asset::AnimClip& clip : model->model->clips) {
    json::Value item = json::Value::object();
    item.set("duration", rounded3(clip.duration));
    item.set("name", clip.name);
    clips.push_back(std::move(item));
  }
  json::Value joints = json::Value::array();
  for (const std::string& name : model_joint_names(*model->model)) joints.push_back(name);
  json::Value out = json::Value::object();
  out.set("animations", std::move(clips));
  out.set("joints", std::move(joints));
  out.set("mesh", mesh->as_string());
  return out;
}

Result<json::Value> run_material_command(Engine& engine, const json::Value& args) {
  const json::Value* name = args.find("name");
  if (!name || !name->is_string()) return fail("material needs a name");
  // save is stripped along with cmd and name because it is no part of the material, and this
  // function doesn't act on it.
  Result<MaterialFile> file = json::read<MaterialFile>(without(args, {"cmd", "name", "save"}));
  if (!file) return fail(json::suggest_name(file.error().message));
  // The material's id serves only to tell success from failure; the reply gives the name.
  if (Result<uint32_t> id = apply_material(engine.assets, engine.asset_names, name->as_string(), *file); !id)
    return fail(std::move(id.error().message));
  json::Value out = json::Value::object();
  out.set("material", name->as_string());
  return out;
}

Result<MadeTexture> make_texture(Engine& engine, const json::Value& args) {
  const json::Value* name = args.find("name");
  if (!name || !name->is_string()) return fail("texture needs a name");
  Result<GeneratedTexture> made =
      generate_texture(name->as_string(), engine.assets, without(args, {"cmd", "name", "save"}));
  if (!made) return fail(json::suggest_name(made.error().message));
  json::Value out = json::Value::object();
  // The reply is built while made still holds the texture, as the return below moves it away. A
  // texture "brick" with a normal map reports "brick_normal", one without reports null.
  out.set("normal", made->normal ? json::Value(std::string(name->as_string()) + "_normal") : json::Value());
  // The size is the colour image's width alone.
  out.set("size", made->color.image.width);
  out.set("texture", name->as_string());
  return MadeTexture{std::move(*made), std::move(out)};
}

Result<json::Value> run_texture_command(Engine& engine, const json::Value& args) {
  Result<MadeTexture> made = make_texture(engine, args);
  if (!made) return std::unexpected(made.error());
  // Only the reply is handed on; the generated texture is dropped with made.
  return std::move(made->reply);
}

}  // namespace hv::engine
