// The engine's bookkeeping, which is the same with and without a mixer.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "audio/engine/audio_engine.h"
#include "audio/engine/gain.h"
#include "audio/engine/play_desc.h"
#include "audio/engine/report.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::audio {
namespace {

SoundData frames(std::size_t count) { return make_sound_data(44100, std::vector<Frame>(count)); }

TEST(Gain, DecibelRule) {
  struct Case {
    float gain;
    float db;
  };
  const Case cases[] = {
      {1, 0}, {8, 18.0618f}, {100, 18.0618f}, {0.0001f, -60}, {0.00011f, -79.1721f}, {0, -60}, {-3, -60},
      {std::nanf(""), -60}, {INFINITY, -60}, {0.5f, -6.0206f},
  };
  for (const Case& c : cases) EXPECT_NEAR(gain_to_db(c.gain), c.db, 1e-3) << c.gain;
}

TEST(Gain, RampLengthsAreClampedAndANonNumberIsAtOnce) {
  EXPECT_EQ(secs_to_tween(-1).seconds, 0.0f);
  EXPECT_EQ(secs_to_tween(0.3f).seconds, 0.3f);
  EXPECT_EQ(secs_to_tween(600).seconds, 60.0f);
  EXPECT_EQ(secs_to_tween(INFINITY).seconds, 60.0f);
  EXPECT_EQ(secs_to_tween(std::nanf("")).seconds, 0.0f);
}

TEST(Bus, NamesAreExact) {
  EXPECT_EQ(bus_from_name("voice"), Bus::Voice);
  EXPECT_EQ(bus_from_name("SFX").error().message, R"(no bus "SFX"; the buses are music, sfx, voice and ui)");
  EXPECT_EQ(bus_from_name("a\"b").error().message, R"(no bus "a\"b"; the buses are music, sfx, voice and ui)");
}

TEST(AudioEngineMemory, TheLimitIsExactAndAReplacementCountsTheDifference) {
  AudioEngine audio = AudioEngine::silent("headless");
  EXPECT_EQ(audio.memory_limit, 1073741824u);
  // Stand in for what is already loaded, so the test need not allocate 1 GiB.
  audio.memory_used = audio.memory_limit - 800;
  auto over = audio.add_sound("big", frames(101));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, AudioError::Kind::MemoryFull);
  EXPECT_EQ(over.error().message(),
            "sound memory is full: big needs 0 MB and 1023 MB are in use; the limit is 1024 MB");
  EXPECT_EQ(audio.memory_used, audio.memory_limit - 800);
  EXPECT_TRUE(audio.sound_index.empty());
  auto exact = audio.add_sound("big", frames(100));
  ASSERT_TRUE(exact);
  EXPECT_EQ(audio.memory_used, audio.memory_limit);

  AudioEngine fresh = AudioEngine::silent("headless");
  const std::size_t ten_mb = 10 * 1048576 / 8, twelve_mb = 12 * 1048576 / 8;
  ASSERT_EQ(*fresh.add_sound("music", frames(ten_mb)), 0u);
  ASSERT_EQ(*fresh.add_sound("other", frames(10)), 1u);
  fresh.memory_limit = 12 * 1048576 + 80;
  // Only the 2 MB more counts: the replacement fits the limit exactly.
  auto replaced = fresh.add_sound("music", frames(twelve_mb));
  ASSERT_TRUE(replaced) << replaced.error().message();
  EXPECT_EQ(*replaced, 0u);
  EXPECT_EQ(fresh.memory_used, fresh.memory_limit);
  EXPECT_EQ(fresh.sounds[0].frame_count(), twelve_mb);
  auto refused = fresh.add_sound("music", frames(twelve_mb + 1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "sound memory is full: music needs 12 MB and 0 MB are in use; the limit is 12 MB");
  EXPECT_EQ(fresh.sounds[0].frame_count(), twelve_mb);  // the earlier sound stays
}

TEST(AudioEngineVoices, WithoutAMixerEverythingSucceedsSilently) {
  AudioEngine audio = AudioEngine::silent("muted by HALVERN_MUTE");
  EXPECT_FALSE(audio.has_mixer());
  EXPECT_FALSE(audio.device_open);
  std::vector<SoundAttachment> attachments;
  auto none = audio.play("hit", {}, std::nullopt, attachments);
  EXPECT_EQ(none.error().message, R"(no sound "hit"; there are no sounds loaded)");
  ASSERT_TRUE(audio.add_sound("zap", frames(10)));
  ASSERT_TRUE(audio.add_sound("coin", frames(10)));
  ASSERT_TRUE(audio.add_sound("Boom", frames(10)));
  EXPECT_EQ(audio.sound_names(), (std::vector<std::string>{"Boom", "coin", "zap"}));
  EXPECT_EQ(audio.play("hit", {}, std::nullopt, attachments).error().message,
            R"(no sound "hit"; loaded: Boom, coin, zap)");
  EXPECT_EQ(audio.play("coin", {}, EntityPlace{7, std::nullopt}, attachments).error().message, "entity 7 is gone");
  // None of the refusals used an id.
  for (VoiceId expected : {1u, 2u, 3u}) {
    auto v = audio.play("coin", {}, std::nullopt, attachments);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, expected);
    EXPECT_FALSE(audio.is_playing(*v));
  }
  audio.stop_sound(1, 0.5f);
  audio.stop_all();
  audio.set_sound_volume(2, 0.5f);
  audio.set_sound_position(2, {1, 2, 3});
  audio.set_master_volume(2);
  audio.set_listener({1, 2, 3}, {});
  EXPECT_EQ(audio.listener_position, (Vec3{1, 2, 3}));
  EXPECT_TRUE(audio.update().empty());
  // An attachment made without a mixer goes at the next follow-up.
  ASSERT_TRUE(audio.play("coin", {}, EntityPlace{9, Vec3{1, 1, 1}}, attachments));
  EXPECT_EQ(attachments, (std::vector<SoundAttachment>{{4, 9}}));
  update_sound_positions(audio, attachments, [](uint64_t) { return Vec3{}; });
  EXPECT_TRUE(attachments.empty());
}

TEST(AudioEngineVoices, VoiceSettingsMapAndClampTheOptions) {
  auto with = [](float pitch, float max_distance) {
    PlayOptions o;
    o.pitch = pitch;
    o.max_distance = max_distance;
    return voice_settings(o);
  };
  EXPECT_DOUBLE_EQ(with(0, 30).rate, 0.05);
  EXPECT_DOUBLE_EQ(with(100, 30).rate, 16);
  EXPECT_DOUBLE_EQ(with(std::nanf(""), 30).rate, 1);
  EXPECT_DOUBLE_EQ(with(-INFINITY, 30).rate, 1);
  EXPECT_DOUBLE_EQ(with(1.5f, 30).rate, 1.5);
  struct Distances {
    float given, near, far;
  };
  for (Distances d : {Distances{0, 0.1f, 0.2f}, Distances{1.5f, 0.75f, 1.5f}, Distances{30, 1, 30},
                      Distances{std::nanf(""), 1, 30}, Distances{-5, 0.1f, 0.2f}}) {
    VoiceSettings s = with(1, d.given);
    EXPECT_FLOAT_EQ(s.min_distance, d.near) << d.given;
    EXPECT_FLOAT_EQ(s.max_distance, d.far) << d.given;
  }
}

TEST(AudioEngineLevels, BusVolumesAreMappedNotRefused) {
  AudioEngine audio = create_offline_audio_engine();
  audio.set_bus_volume(Bus::Voice, std::nanf(""));
  EXPECT_EQ(audio.bus_volume(Bus::Voice), 1.0f);
  audio.set_bus_volume(Bus::Voice, -INFINITY);
  EXPECT_EQ(audio.bus_volume(Bus::Voice), 1.0f);
  audio.set_bus_volume(Bus::Music, -2);
  EXPECT_EQ(audio.bus_volume(Bus::Music), 0.0f);
  audio.set_bus_volume(Bus::Sfx, 3);
  EXPECT_EQ(audio.bus_volume(Bus::Sfx), 3.0f);
  // -2 is stored as 0 and the bus goes to -60 dB: silence.
  ASSERT_TRUE(audio.add_sound("one", make_sound_data(48000, std::vector<Frame>(64, {1, 1}))));
  std::vector<SoundAttachment> attachments;
  PlayOptions o;
  o.bus = Bus::Music;
  o.loop = true;
  ASSERT_TRUE(audio.play("one", o, std::nullopt, attachments));
  std::vector<Frame> out(2048);
  audio.mixer->mixer->render(out.data(), out.size());
  EXPECT_EQ(out.back().left, 0.0f);
}

TEST(AudioEngineVoices, AttachmentsFollowTheirEntitiesAndGoWithThem) {
  AudioEngine audio = create_offline_audio_engine();
  ASSERT_TRUE(audio.add_sound("hum", make_sound_data(48000, std::vector<Frame>(64, {1, 1}))));
  std::vector<SoundAttachment> attachments;
  PlayOptions o;
  o.loop = true;
  o.bus = Bus::Music;
  VoiceId a = *audio.play("hum", o, EntityPlace{1, Vec3{0, 0, -0.5f}}, attachments);
  VoiceId b = *audio.play("hum", o, EntityPlace{2, Vec3{0, 0, -0.5f}}, attachments);
  EXPECT_EQ(attachments.size(), 2u);
  std::map<uint64_t, Vec3> world{{1, {0, 0, -0.5f}}, {2, {0, 0, -0.5f}}};
  auto lookup = [&](uint64_t e) -> std::optional<Vec3> {
    auto it = world.find(e);
    return it == world.end() ? std::nullopt : std::optional(it->second);
  };
  world[1] = {0, 0, -100};  // out of hearing
  world.erase(2);           // removed: its voice stays where it was
  update_sound_positions(audio, attachments, lookup);
  EXPECT_EQ(attachments, (std::vector<SoundAttachment>{{a, 1}}));
  std::vector<Frame> out(2048);
  audio.mixer->mixer->render(out.data(), out.size());
  EXPECT_NEAR(out.back().left, 1.0f, 1e-4);  // only b is heard, at full level
  EXPECT_TRUE(audio.is_playing(b));
  audio.stop_sound(a, 0);
  audio.mixer->mixer->render(out.data(), 64);
  audio.update();
  update_sound_positions(audio, attachments, lookup);
  EXPECT_TRUE(attachments.empty());
}

TEST(AudioEngineLoads, FinishedLoadsAreRegisteredAndFailuresReported) {
  AudioEngine audio = AudioEngine::silent("headless");
  audio.memory_limit = 800;
  audio.load_queue->send({"door", frames(10)});
  audio.load_queue->send({"bad", std::unexpected(AudioError::load("sounds/bad.wav", "the file has no audio track"))});
  audio.load_queue->send({"huge", frames(200)});
  std::vector<std::string> messages = audio.update();
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "bad: could not load sounds/bad.wav: the file has no audio track",
                          "huge: sound memory is full: huge needs 0 MB and 0 MB are in use; the limit is 0 MB",
                      }));
  EXPECT_EQ(audio.sound_names(), std::vector<std::string>{"door"});
  EXPECT_TRUE(audio.update().empty());
}

TEST(AudioEngineZones, ZoneWeightChoiceAndLeaving) {
  AudioEngine audio = create_offline_audio_engine();
  AudioConfig config;
  config.reverb_zones.push_back({"hall", {0, 0, 0}, {20, 20, 20}, 0.8f, 0.5f, 0.5f, 2});
  config.reverb_zones.push_back({"twin", {0, 0, 0}, {20, 20, 20}, 0.8f, 0.5f, 0.5f, 2});
  audio.apply_config(config);
  audio.set_listener({9, 0, 0}, {});
  audio.update();
  EXPECT_EQ(audio.reverb_zone_name(), "hall");  // equal weights: the first listed
  EXPECT_FLOAT_EQ(audio.reverb_weight, 0.5f);
  audio.set_listener({0, 0, 0}, {});
  audio.update();
  EXPECT_FLOAT_EQ(audio.reverb_weight, 1.0f);
  audio.set_listener({10, 0, 0}, {});
  audio.update();
  EXPECT_FALSE(audio.reverb_active);
  EXPECT_EQ(audio.reverb_zone_name(), std::nullopt);
  // apply_config turns the reverb off until the next update finds the zone.
  audio.set_listener({0, 0, 0}, {});
  audio.update();
  EXPECT_TRUE(audio.reverb_active);
  audio.apply_config(config);
  EXPECT_FALSE(audio.reverb_active);
  audio.update();
  EXPECT_EQ(audio.reverb_zone_name(), "hall");
  audio.apply_config({});
  audio.update();
  EXPECT_EQ(audio.reverb_zone_name(), std::nullopt);
}

TEST(AudioEngineDucking, TargetsAndRampLengths) {
  AudioEngine audio = AudioEngine::silent("headless");
  AudioConfig config;
  config.ducking.push_back({Bus::Music, Bus::Voice, 0.3f, 0.5f, 0.6f});
  config.ducking.push_back({Bus::Music, Bus::Ui, 0.2f, 0.1f, 2.0f});
  audio.apply_config(config);
  // Without a mixer no bus is ever busy: the levels stay at 1.
  audio.update();
  EXPECT_EQ(audio.duck_level(Bus::Music), 1.0f);
  // A level reached under old rules carries over and returns with the new ones.
  audio.duck_levels[0] = 0.3f;
  audio.apply_config({});
  EXPECT_EQ(audio.duck_level(Bus::Music), 0.3f);
  audio.update();
  EXPECT_EQ(audio.duck_level(Bus::Music), 1.0f);
}

TEST(PlayDesc, ReadsDefaultsAndClamps) {
  auto read = [](std::string_view text) { return read_play_desc(*json::parse(text)); };
  PlayOptions d = play_options(*read("null"));
  EXPECT_EQ(d.volume, 1.0f);
  EXPECT_EQ(d.pitch, 1.0f);
  EXPECT_FALSE(d.loop);
  EXPECT_FALSE(d.positioned);
  EXPECT_EQ(d.max_distance, 30.0f);
  EXPECT_EQ(d.bus, Bus::Sfx);
  PlayOptions c = play_options(*read(R"({"volume": -2, "max_distance": 0, "pitch": -1, "bus": null})"));
  EXPECT_EQ(c.volume, 0.0f);
  EXPECT_FLOAT_EQ(c.max_distance, 0.1f);
  EXPECT_EQ(c.pitch, -1.0f);
  EXPECT_EQ(c.bus, Bus::Sfx);
  PlayOptions p = play_options(*read(R"([0.5, 2, true, [1, 2, 3], 12, "music"])"));
  EXPECT_TRUE(p.positioned);
  EXPECT_EQ(p.position, (Vec3{1, 2, 3}));
  EXPECT_EQ(p.bus, Bus::Music);
  EXPECT_TRUE(p.loop);

  const std::pair<const char*, const char*> errors[] = {
      {R"({"bus": "master"})", "unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`"},
      {R"({"volum": 1})",
       "unknown field `volum`, expected one of `volume`, `pitch`, `loop`, `position`, `max_distance`, `bus`"},
      {R"([1, 2])", "invalid length 2, expected struct PlayDesc with 6 elements"},
      {R"({"position": [1, 2]})", "invalid length 2, expected an array of length 3"},
  };
  for (const auto& [text, message] : errors) {
    auto r = read(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message, message);
  }
  EXPECT_TRUE(read(R"({"loop": "yes"})").error().message.starts_with("invalid type"));
}

TEST(SoundsReport, BusLevelsSortByName) {
  AudioEngine audio = AudioEngine::silent("headless");
  audio.set_bus_volume(Bus::Voice, 0.5f);
  audio.duck_levels[0] = 0.25f;
  audio.duck_levels[3] = NAN;
  json::Value v = bus_levels_json(audio, kAllBuses);
  EXPECT_EQ(json::to_text(v),
            R"({"music":{"duck":0.25,"volume":1.0},"sfx":{"duck":1.0,"volume":1.0},"ui":{"duck":null,"volume":1.0},)"
            R"("voice":{"duck":1.0,"volume":0.5}})");
}

TEST(SoundsReport, StatusNamesVoicesAndZone) {
  AudioEngine audio = create_offline_audio_engine();
  ASSERT_TRUE(audio.add_sound("b", make_sound_data(48000, std::vector<Frame>(64))));
  ASSERT_TRUE(audio.add_sound("a", make_sound_data(48000, std::vector<Frame>(64))));
  std::vector<SoundAttachment> attachments;
  ASSERT_TRUE(audio.play("a", {}, std::nullopt, attachments));
  json::Value r = sounds_report(audio);
  EXPECT_EQ(json::to_text(*r.find("sounds")), R"(["a","b"])");
  EXPECT_EQ(r.find("output")->as_string(), "Playing on the offline renderer");
  EXPECT_TRUE(r.find("playing")->as_bool());
  EXPECT_EQ(json::to_text(*r.find("voices")), "1");
  EXPECT_TRUE(r.find("reverb_zone")->is_null());
  EXPECT_EQ(r.find("buses")->size(), 4u);
  AudioConfig config;
  config.reverb_zones.push_back({"hall", {0, 0, 0}, {4, 4, 4}, 0.8f, 0.5f, 0.5f, 0});
  audio.apply_config(config);
  audio.update();
  EXPECT_EQ(sounds_report(audio).find("reverb_zone")->as_string(), "hall");
  EXPECT_FALSE(sounds_report(AudioEngine::silent("headless")).find("playing")->as_bool());
}

}  // namespace
}  // namespace hv::audio
