// The sound globals (play_sound … make_sound): they act at once on the lent
// world's audio engine, queueing nothing. Outside a run they answer as an
// engine with no sounds and no voices would, and changes are lost. Each body
// finds the audio engine before it borrows the script state, since finding
// the lent world reads that state itself.

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "audio/engine/play_desc.h"
#include "audio/engine/synth_sound.h"
#include "audio/synth/synth_desc.h"
#include "engine/core/engine.h"
#include "platform/text/quote.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/api/api_record.h"
#include "play/script/call_budget.h"

namespace hv::play::api {
namespace {

// Volumes reach the mixer over 10 ms; the audio engine holds that ramp.
constexpr float kDefaultStopFade = 0.05f;
// What scripts may make with make_sound in all, in seconds.
constexpr double kMadeSoundLimit = 600;

struct SoundPlace {
  audio::AudioEngine& audio;
  std::vector<audio::SoundAttachment>& attachments;
  // Null outside a run. play_sound_step tests it before it looks up an entity's position.
  engine::Engine* world;
};

SoundPlace sound_of(luau::Vm& vm) {
  if (engine::Engine* world = lent_engine(vm)) return {world->audio, world->sound_attachments, world};
  static thread_local audio::AudioEngine none = audio::AudioEngine::silent("no world");
  static thread_local std::vector<audio::SoundAttachment> no_attachments;
  // The silent engine is replaced on each call, so a bus volume set outside a run is gone by the
  // next global. The references stay valid because the objects themselves are static.
  none = audio::AudioEngine::silent("no world");
  no_attachments.clear();
  return {none, no_attachments, nullptr};
}

// The binding layer's own conversion to a whole number: a number cut toward
// zero; another kind, or a number past the 64-bit range, is its argument
// error.
VmResult<int64_t> binding_integer(const Call& c, int i) {
  std::optional<double> n = c.number(i);
  if (!n) return std::unexpected(luau::VmError::bad_argument(i, luau::VmError::conversion(c.type_name(i), "i64", "expected number")));
  // Cut toward zero, not rounded: 3.9 gives 3 and -3.9 gives -3.
  double d = std::trunc(*n);
  // The low bound is -2^63, which fits; the high bound is 2^63, one more than the largest int64_t,
  // so it is excluded. NaN fails both comparisons, and the negation sends it to the error as well.
  // The cast below would be undefined for values outside this range.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    return std::unexpected(luau::VmError::bad_argument(i, luau::VmError::conversion("number", "i64", "out of range")));
  return int64_t(d);
}

VmResult<int> g_play_sound(Call& c) {
  if (auto r = need_arg(c, 1); !r) return std::unexpected(r.error());
  // The kind of the first argument picks the form. With an entity the name is argument 2 and the
  // options are argument 3; without one they are 1 and 2. That is why the options' index is passed
  // on.
  if (is_entity(c, 1)) {
    auto id = read_entity(c, 1);
    if (!id) return std::unexpected(id.error());
    if (auto r = need_arg(c, 2); !r) return std::unexpected(r.error());
    auto name = read_string(c, 2);
    if (!name) return std::unexpected(name.error());
    return play_sound_step(c, *name, 3, *id);
  }
  auto name = read_string(c, 1);
  if (!name) return std::unexpected(name.error());
  return play_sound_step(c, *name, 2, std::nullopt);
}

VmResult<int> g_stop_sound(Call& c) {
  if (auto r = need_arg(c, 1); !r) return std::unexpected(r.error());
  auto voice = read_integer(c, 1);
  if (!voice) return std::unexpected(voice.error());
  // Used when the script gives no fade; a given number replaces it, including 0.
  float fade = kDefaultStopFade;
  if (given(c, 2)) {
    auto f = read_number(c, 2);
    if (!f) return std::unexpected(f.error());
    fade = float(*f);
  }
  SoundPlace s = sound_of(c.vm());
  auto state = script_state(c.vm()).write();
  s.audio.stop_sound(audio::VoiceId(*voice), fade);
  return 0;
}

VmResult<int> g_stop_all_sounds(Call& c) {
  SoundPlace s = sound_of(c.vm());
  auto state = script_state(c.vm()).write();
  s.audio.stop_all();
  return 0;
}

VmResult<int> g_playing(Call& c) {
  auto voice = binding_integer(c, 1);
  if (!voice) return std::unexpected(voice.error());
  // The lambda keeps the borrow to the question itself, so it has ended before the answer is
  // pushed to the VM.
  bool on = [&] {
    SoundPlace s = sound_of(c.vm());
    auto state = script_state(c.vm()).read();
    return s.audio.is_playing(audio::VoiceId(*voice));
  }();
  return push_bool(c, on);
}

VmResult<int> g_sound_volume(Call& c) {
  auto voice = binding_integer(c, 1);
  if (!voice) return std::unexpected(voice.error());
  auto level = read_number(c, 2);
  if (!level) return std::unexpected(level.error());
  SoundPlace s = sound_of(c.vm());
  auto state = script_state(c.vm()).write();
  s.audio.set_sound_volume(audio::VoiceId(*voice), float(*level));
  return 0;
}

VmResult<int> g_master_volume(Call& c) {
  auto level = read_number(c, 1);
  if (!level) return std::unexpected(level.error());
  SoundPlace s = sound_of(c.vm());
  auto state = script_state(c.vm()).write();
  s.audio.set_master_volume(float(*level));
  return 0;
}

VmResult<int> g_bus_volume(Call& c) {
  if (auto r = need_arg(c, 1); !r) return std::unexpected(r.error());
  auto name = read_string(c, 1);
  if (!name) return std::unexpected(name.error());
  // The bus is resolved before the second argument is looked at, so an unknown name is an error
  // for reading and for setting alike.
  Result<audio::Bus> bus = audio::bus_from_name(*name);
  if (!bus) return luau::vm_fail("bus_volume: " + bus.error().message);
  // Without a level this is a getter: it returns the bus's volume and changes nothing. With one it
  // sets the level and returns no value.
  if (!given(c, 2)) {
    float level = [&] {
      SoundPlace s = sound_of(c.vm());
      auto state = script_state(c.vm()).read();
      return s.audio.bus_volume(*bus);
    }();
    return push_number(c, double(level));
  }
  auto level = read_number(c, 2);
  if (!level) return std::unexpected(level.error());
  // NaN and negative levels are silence, not the engine's "unset" level.
  const float gain = *level > 0 ? float(*level) : 0.0f;
  SoundPlace s = sound_of(c.vm());
  auto state = script_state(c.vm()).write();
  s.audio.set_bus_volume(*bus, gain);
  return 0;
}

VmResult<int> g_reverb_zone(Call& c) {
  // The name leaves the lambda as a copy, since the borrow that guards the audio engine ends
  // there.
  std::optional<std::string> zone = [&] {
    SoundPlace s = sound_of(c.vm());
    auto state = script_state(c.vm()).read();
    return s.audio.reverb_zone_name();
  }();
  if (!zone) {
    c.push_nil();
    return 1;
  }
  return push_string(c, *zone);
}

VmResult<int> g_sounds(Call& c) {
  json::Value names = json::Value::array();
  {
    SoundPlace s = sound_of(c.vm());
    auto state = script_state(c.vm()).read();
    // The names are copied into JSON values under the borrow; turning them into a script Array
    // waits until it has ended.
    for (const std::string& n : s.audio.sound_names()) names.push_back(json::Value(n));
  }
  return push_json(c, names);
}

VmResult<int> g_make_sound(Call& c) {
  auto name = arg_text(c, 1);
  if (!name) return std::unexpected(name.error());
  auto fields = read_map(c, 2);
  if (!fields) return std::unexpected(fields.error());
  const std::string prefix = "make_sound " + quote(*name) + ": ";
  // The checks run from cheap to costly: the description is parsed, then the total is checked, and
  // the sound is rendered last. A refusal in the first two steps leaves the record of made sounds
  // as it was.
  Result<audio::SynthDesc> desc = audio::read_synth_desc(*fields);
  if (!desc) return luau::vm_fail(prefix + desc.error().message);

  // Layers' durations are not counted; the record stays even when the
  // rendering below fails.
  std::map<std::string, float>& made = api_record(c.vm()).made_sound_seconds;
  // A description without a duration counts as 0 seconds toward the total.
  const float seconds = desc->duration.value_or(0.0f);
  double total = seconds;
  // The entry under the same name is left out because the new length replaces it. With a at 200 s
  // and b at 350 s, making a again at 240 s gives 240 + 350 = 590 and passes, while a new c of 100
  // s gives 650 and is refused.
  for (const auto& [other, s] : made)
    if (other != *name) total += s;
  // Exactly 600 is still allowed. The test is written as a negation so that a NaN total is refused
  // too.
  if (!(total <= kMadeSoundLimit)) return luau::vm_fail(prefix + "scripts can make 600 s of sound in all");
  // From here on the new length counts for this name, in place of the earlier one if there was
  // one.
  made[*name] = seconds;

  request_clock_check(c.vm());
  audio::AudioResult<audio::SoundIndex> made_sound = [&] {
    SoundPlace s = sound_of(c.vm());
    auto state = script_state(c.vm()).write();
    return audio::render_synth(s.audio, *name, *desc);
  }();
  if (!made_sound) return luau::vm_fail(prefix + made_sound.error().message());
  return 0;
}

}  // namespace

// Reads the options at `opts_at` and starts `name`, flat or at `entity`.
VmResult<int> play_sound_step(Call& c, const std::string& name, int opts_at, std::optional<engine::EntityId> entity) {
  // Without options this stays a default value, which read_play_desc then reads like a given map.
  // This function lies outside the unnamed namespace, so other source files can call it as well.
  json::Value options;
  if (given(c, opts_at)) {
    auto map = read_map(c, opts_at);
    if (!map) return std::unexpected(map.error());
    options = std::move(*map);
  }
  // The options are read in full before the audio engine is looked up, so a bad option starts no
  // voice.
  Result<audio::PlayDesc> desc = audio::read_play_desc(options);
  if (!desc) return luau::vm_fail("play_sound options: " + desc.error().message);
  const audio::PlayOptions play = audio::play_options(*desc);
  Result<audio::VoiceId> voice = [&] {
    SoundPlace s = sound_of(c.vm());
    auto state = script_state(c.vm()).write();
    // Left empty when no entity was given, which is what makes the sound flat.
    std::optional<audio::EntityPlace> at;
    if (entity) {
      // The place starts with the entity alone. The position is filled in when there is a world
      // and the entity is still in it; otherwise play gets the entity with no position.
      audio::EntityPlace place{*entity, std::nullopt};
      if (s.world)
        if (const engine::EntityRecord* record = s.world->entities.get(*entity))
          place.position = audio::Vec3{record->position.x, record->position.y, record->position.z};
      at = place;
    }
    return s.audio.play(name, play, at, s.attachments);
  }();
  // The engine's message goes out as it stands, without the prefix that option errors get.
  if (!voice) return luau::vm_fail(voice.error().message);
  // The voice is handed to the script as a plain number, the one that stop_sound, playing and
  // sound_volume take back as their first argument.
  return push_number(c, double(*voice));
}

void add_sound_globals(GlobalRows& globals) {
  globals.add({
      {"play_sound", "play_sound(name, opts?) -> int", g_play_sound},
      {"stop_sound", "stop_sound(voice, fade?)", g_stop_sound},
      {"stop_all_sounds", "stop_all_sounds()", g_stop_all_sounds},
      {"playing", "playing(voice) -> bool", g_playing},
      {"sound_volume", "sound_volume(voice, v)", g_sound_volume},
      {"master_volume", "master_volume(v)", g_master_volume},
      {"bus_volume", "bus_volume(bus, v) or bus_volume(bus) -> float", g_bus_volume},
      {"reverb_zone", "reverb_zone() -> string or ()", g_reverb_zone},
      {"sounds", "sounds() -> Array", g_sounds},
      {"make_sound", "make_sound(name, #{ wave, freq, duration })", g_make_sound},
  });
}

}  // namespace hv::play::api
