/*
 * Starts and stops voices in the engine's audio. Playing resolves the entity to follow, reads the
 * remaining members as play options, and only then calls the audio engine, so a bad argument fails
 * before any voice starts. Stopping does not fail: it ends one voice or all of them and replies
 * with the count.
 */
#include "engine/commands/sound_commands.h"

#include "audio/engine/play_desc.h"
#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "json/names/suggest.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// The entity `on` names: a text by name, anything else as an id.
Result<std::optional<EntityId>> follow_arg(const Engine& engine, const json::Value& args) {
  const json::Value* on = args.find("on");
  // A missing or null `on` is a success holding an empty optional, which the caller must tell
  // apart from a failed lookup: the sound then plays without an entity.
  if (!on || on->is_null()) return std::optional<EntityId>{};
  if (on->is_string()) {
    std::optional<EntityId> found = engine.entities.first_named(on->as_string());
    if (!found) return fail("no entity named " + quote(on->as_string()));
    return found;
  }
  // The value is wrapped as {"id": on} so that resolve_entity_arg does the lookup and supplies the
  // error text.
  json::Value as_id = json::Value::object();
  as_id.set("id", *on);
  Result<EntityId> id = resolve_entity_arg(engine, as_id);
  if (!id) return fail(std::move(id.error().message));
  return std::optional<EntityId>{*id};
}

}  // namespace

Result<json::Value> run_play_sound_command(Engine& engine, const json::Value& args) {
  const json::Value* name = args.find("name");
  if (!name || !name->is_string()) return fail("play needs a sound name");
  Result<std::optional<EntityId>> follow = follow_arg(engine, args);
  if (!follow) return fail(std::move(follow.error().message));

  json::Value options = json::Value::object();
  // The members already used here are held back, and the rest go to read_play_desc, which decides
  // what is a valid option. A new member handled by this function must be excluded here too.
  for (const json::Member& m : args.members()) {
    const std::string_view key = m.key.as_string();
    if (key != "cmd" && key != "name" && key != "on") options.set(key, m.value);
  }
  Result<audio::PlayDesc> desc = audio::read_play_desc(options);
  if (!desc) return fail(json::suggest_name(desc.error().message));

  std::optional<audio::EntityPlace> at;
  if (*follow) {
    // The place starts with the id alone. The position is filled in only if the entity has a
    // record, so it can stay empty.
    audio::EntityPlace place{**follow, std::nullopt};
    if (const EntityRecord* record = engine.entities.get(**follow))
      place.position = audio::Vec3{record->position.x, record->position.y, record->position.z};
    at = place;
  }
  Result<audio::VoiceId> voice =
      engine.audio.play(name->as_string(), audio::play_options(*desc), at, engine.sound_attachments);
  if (!voice) return fail(std::move(voice.error().message));
  json::Value out = json::Value::object();
  out.set("voice", *voice);
  return out;
}

json::Value run_stop_command(Engine& engine, const json::Value& args) {
  const json::Value* fade = args.find("fade");
  // A fade that is missing or not a number becomes 0.05 seconds. Only stop_sound takes it:
  // {"voice": 7, "fade": 2} ends voice 7 over 2 seconds, while a call without a voice goes to
  // stop_all, which gets no fade.
  const float seconds = fade && fade->is_number() ? static_cast<float>(fade->as_double()) : 0.05f;
  if (const json::Value* voice = args.find("voice"); voice && voice->kind() == json::Kind::PosInt) {
    engine.audio.stop_sound(voice->number().u, seconds);
  } else {
    engine.audio.stop_all();
  }
  json::Value out = json::Value::object();
  out.set("voices", static_cast<uint64_t>(engine.audio.playing.size()));
  return out;
}

}  // namespace hv::engine
