/*
 * Turns sound descriptions, written by the caller or made from a recipe, into sounds the running
 * game can play. Each command checks its arguments, gets a description and hands it to
 * make_game_sound, which renders it, lists its name, then saves and plays it as the arguments ask.
 * The two generators share that path and add the kind and seed to its reply. Failures come back as
 * results, and steps already done are not undone.
 */
#include "play/commands/sound_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "audio/engine/bus.h"
#include "audio/engine/synth_sound.h"
#include "audio/synth/generators.h"
#include "audio/synth/synth_desc.h"
#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "json/text/writer.h"
#include "platform/fs/project_file.h"
#include "play/game/game.h"
#include "play/project_files/asset_name.h"
#include "play/saves/data_file_update.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

using engine::member;

// With is_false this gives each option its default: both need a real boolean, so a missing or
// mistyped member is neither true nor false. Saving goes ahead unless "save" is exactly false, and
// playing happens only when "play" is exactly true; "save": 0 still saves.
bool is_true(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  return v && v->is_bool() && v->as_bool();
}

bool is_false(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  return v && v->is_bool() && !v->as_bool();
}

// The generators' name check: a text first, then a usable name.
Result<std::string> generated_name(const json::Value& args) {
  const json::Value* name = member(args, "name");
  if (!name || !name->is_string()) return fail("give \"name\"");
  if (!is_asset_name(name->as_string())) return fail("give \"name\": letters, digits, _ or -");
  return std::string(name->as_string());
}

// Checks only that the kind is a text; whether a recipe of that kind exists is left to the
// generator called with it.
Result<std::string> kind_of(const json::Value& args) {
  const json::Value* kind = member(args, "kind");
  if (!kind || !kind->is_string()) return fail("give \"kind\"");
  return std::string(kind->as_string());
}

// A whole number written without fraction and not below 0; else 0.
uint64_t seed_of(const json::Value& args) {
  // A seed of 7 is used as 7, while -3, 2.5, "7" or no seed at all gives 0. The generators'
  // replies name the seed used, so the caller sees when it fell to 0.
  const json::Value* seed = member(args, "seed");
  return seed && seed->kind() == json::Kind::PosInt ? seed->number().u : 0;
}

// sounds.json's entry when it holds one, else sounds/<name>.json, written
// atomically inside the project. The path written.
Result<fs::path> save_description(Game& game, std::string_view name, const json::Value& description) {
  // The result has two layers: an error, or a path that may be empty. An empty path means
  // sounds.json took no entry, and only then is the sound's own file written; an error ends the
  // save without trying that file.
  auto in_bundle = update_json_data_file(game.folder, "sounds", name, description);
  if (!in_bundle) return std::unexpected(in_bundle.error());
  if (*in_bundle) return **in_bundle;
  return write_project_entry(game.folder, "sounds", name, json::to_text(description, json::Style::Pretty) + "\n");
}

}  // namespace

// Reading and rendering come first, so a description that fails either one leaves the name list
// and the project files as they were and starts no voice.
Result<json::Value> make_game_sound(Game& game, engine::Engine& engine, std::string_view name,
                                    const json::Value& description, const json::Value& args) {
  Result<audio::SynthDesc> desc = audio::read_synth_desc(description);
  if (!desc) return fail("synth: " + desc.error().message);
  if (auto rendered = audio::render_synth(engine.audio, name, *desc); !rendered)
    return fail("synth: " + rendered.error().message());
  auto& names = game.sound_names;
  // Making a sound again under a listed name must not list it twice. Sorting after each addition
  // keeps the names in order.
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.emplace_back(name);
    std::sort(names.begin(), names.end());
  }
  // From here on the sound stays made, whatever fails.
  json::Value reply = json::Value::object();
  reply.set("name", json::Value(name));
  // Both start as null and are replaced only when the sound is saved or played, so a reply carries
  // the two keys whatever was asked.
  reply.set("saved", json::Value());
  reply.set("voice", json::Value());
  // A description without a duration is answered as 0, and one that is not finite as null, which
  // JSON can hold.
  const float duration = desc->duration.value_or(0.0f);
  reply.set("duration", std::isfinite(duration) ? json::Value(duration) : json::Value());
  if (!is_false(args, "save")) {
    // The description is saved as it was given, not the parsed form or the rendered samples, so
    // the sound can be rendered again from it.
    Result<fs::path> saved = save_description(game, name, description);
    if (!saved) return std::unexpected(saved.error());
    // Must follow the write, so that the snapshot is taken with the new file in place.
    refresh_watch_snapshot(game.watch);
    reply.set("saved", json::Value(saved->string()));
  }
  if (is_true(args, "play")) {
    audio::PlayOptions options;
    // A bus that is not a text is passed over and the default options stand; a text must name a
    // real bus.
    if (const json::Value* bus = member(args, "bus"); bus && bus->is_string()) {
      Result<audio::Bus> parsed = audio::bus_from_name(bus->as_string());
      if (!parsed) return fail("sound: " + parsed.error().message);
      options.bus = *parsed;
    }
    Result<audio::VoiceId> voice = engine.audio.play(name, options, std::nullopt, engine.sound_attachments);
    if (!voice) return std::unexpected(voice.error());
    reply.set("voice", json::Value(*voice));
  }
  return reply;
}

Result<json::Value> run_sound_command(Game& game, engine::Engine& engine, const json::Value& args) {
  const json::Value* name = member(args, "name");
  if (!name || !name->is_string() || !is_asset_name(name->as_string()))
    return fail("give \"name\": letters, digits, _ or -");
  const json::Value* synth = member(args, "synth");
  if (!synth) return fail("give \"synth\": a sound description");
  return make_game_sound(game, engine, name->as_string(), *synth, args);
}

Result<json::Value> run_generate_sound_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<std::string> name = generated_name(args);
  if (!name) return std::unexpected(name.error());
  Result<std::string> kind = kind_of(args);
  if (!kind) return std::unexpected(kind.error());
  const uint64_t seed = seed_of(args);
  Result<json::Value> description = audio::generate_sound_effect(*kind, seed);
  if (!description) return std::unexpected(description.error());
  // From here a generated sound is treated like a written one, so save, play and bus mean the same
  // for both.
  Result<json::Value> reply = make_game_sound(game, engine, *name, *description, args);
  if (!reply) return reply;
  reply->set("kind", json::Value(*kind));
  reply->set("seed", json::Value(seed));
  return reply;
}

Result<json::Value> run_generate_music_command(Game& game, engine::Engine& engine, const json::Value& args) {
  Result<std::string> name = generated_name(args);
  if (!name) return std::unexpected(name.error());
  Result<std::string> kind = kind_of(args);
  if (!kind) return std::unexpected(kind.error());
  const uint64_t seed = seed_of(args);
  std::optional<float> duration;
  // Anything but a number leaves the duration empty, and the generator then chooses the length.
  if (const json::Value* d = member(args, "duration"); d && d->is_number()) duration = float(d->as_double());
  Result<json::Value> description = audio::generate_music(*kind, seed, duration);
  if (!description) return std::unexpected(description.error());
  // A played bed goes to the music bus unless the caller named another.
  json::Value options = args;
  // The default goes into a copy because args is const. Without "play" no bus is read, so none is
  // set.
  if (is_true(args, "play") && !member(args, "bus")) options.set("bus", json::Value("music"));
  Result<json::Value> reply = make_game_sound(game, engine, *name, *description, options);
  if (!reply) return reply;
  reply->set("kind", json::Value(*kind));
  reply->set("seed", json::Value(seed));
  // Tells the caller which bus suits the sound, also when it was played on another one or not at
  // all.
  reply->set("bus_hint", json::Value("music"));
  return reply;
}

}  // namespace hv::play
