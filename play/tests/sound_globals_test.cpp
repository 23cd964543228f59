// The sound globals through real scripts, on an engine whose mixer renders
// offline on the test's thread: voices start, play, change and stop; every
// argument error and the audio engine's own messages reach the script.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/engine/audio_config.h"
#include "audio/engine/audio_engine.h"
#include "audio/mixer/sound_data.h"
#include "script_api_fixture.h"

namespace hv::play {
namespace {

// Scripts start and change voices, and the tests then look at the engine's playing table, at the
// rendered samples or at the text the script got back. No time passes by itself: advance() renders
// a chosen number of frames and updates the engine, and a stopped voice is dropped only there.
// Times turn into frames through this rate, so a fade of 0.05 s is 48000 * 0.05 = 2400 frames.
// Voice numbers start at 1 in every test and count up, which lets a test show that a refused call
// used none.
constexpr uint32_t kRate = 48000;

class SoundGlobalsTest : public ScriptApiTest {
 protected:
  // Both names are added in the order hit, boom, while the scripts' lists and messages give them
  // sorted as boom, hit.
  void SetUp() override {
    engine.audio = audio::create_offline_audio_engine(kRate);
    ASSERT_TRUE(engine.audio.has_mixer());
    // A steady half-level tone, so the mix shows every level change.
    ASSERT_TRUE(engine.audio.add_sound("hit", audio::make_sound_data(kRate, std::vector<audio::Frame>(4800, {0.5f, 0.5f}))));
    // 100 frames are about 2 ms; this sound serves where a second name or voice is needed and its
    // level does not matter.
    ASSERT_TRUE(engine.audio.add_sound("boom", audio::make_sound_data(kRate, std::vector<audio::Frame>(100))));
  }

  // Renders `frames` frames and lets the engine settle them; the last frame.
  audio::Frame advance(std::size_t frames) {
    // frames must be at least 1, as back() on an empty vector is undefined.
    std::vector<audio::Frame> out(frames);
    engine.audio.mixer->mixer->render(out.data(), frames);
    // Comes after the render, so that voices which ended in these frames are dropped before the
    // script asks about them.
    engine.audio.update();
    return out.back();
  }
};

TEST_F(SoundGlobalsTest, AVoicePlaysUntilItIsStoppedAndTheUpdateDropsIt) {
  EXPECT_EQ(run("return play_sound('hit', {loop = true})"), "1");
  EXPECT_EQ(run("return playing(1)"), "true");
  // 9600 frames are twice the sound's 4800, so the last one lies in the second pass. A voice that
  // did not loop would have ended by then.
  EXPECT_EQ(advance(9600).left, 0.5f);  // looped past its end
  // A fractional voice number is cut to a whole one, so 1.9 asks about voice 1.
  EXPECT_EQ(run("return playing(1.9)"), "true");

  EXPECT_EQ(run("stop_sound(1) return playing(1)"), "true");  // until the update sees it stopped
  advance(2400);  // the default fade, 0.05 s
  EXPECT_EQ(run("return playing(1)"), "false");
  // Stopping a voice that has ended, or setting its volume, does nothing and raises no error.
  EXPECT_EQ(run("stop_sound(1) sound_volume(1, 1) return playing(1)"), "false");

  // 3.7 is voice 3; a negative fade stops at once.
  EXPECT_EQ(run("play_sound('boom', {loop = true}) return play_sound('hit', nil)"), "3");
  EXPECT_EQ(run("stop_sound(3.7, -1) return playing(3)"), "true");
  // 64 frames are about 1.3 ms, far short of the default fade's 2400 frames, so the voice can only
  // be gone if the negative fade ended it at once.
  advance(64);
  EXPECT_EQ(run("return playing(3)"), "false");
  EXPECT_EQ(run("return playing(2)"), "true");
  EXPECT_EQ(run("stop_all_sounds() return playing(2)"), "true");
  // 48000 * 0.02 = 960 frames, just the length of the fade that stop_all_sounds uses.
  advance(960);  // 0.02 s
  EXPECT_TRUE(engine.audio.playing.empty());
}

TEST_F(SoundGlobalsTest, OptionsChooseTheBusAndAnEntityCarriesItsVoice) {
  EXPECT_EQ(run("return play_sound('hit', {bus = 'music', loop = true})"), "1");
  ASSERT_TRUE(engine.audio.playing.contains(1));
  EXPECT_EQ(engine.audio.playing.at(1).bus, audio::Bus::Music);
  EXPECT_FALSE(engine.audio.playing.at(1).positioned);

  engine::EntityRecord at;
  at.position = {3, 0, 4};
  const engine::EntityId crate = add("crate", at);
  EXPECT_EQ(run("return play_sound(find('crate'), 'hit', {loop = true})"), "2");
  ASSERT_TRUE(engine.audio.playing.contains(2));
  EXPECT_TRUE(engine.audio.playing.at(2).positioned);
  // Only voice 2 is attached; voice 1 was started without an entity and has neither a position nor
  // an attachment.
  EXPECT_EQ(engine.sound_attachments, (std::vector<audio::SoundAttachment>{{2, crate}}));

  // A gone entity plays nothing and uses up no voice.
  EXPECT_EQ(run("local e = find('crate') remove(e) return play_sound(e, 'hit')"),
            "error: entity " + std::to_string(crate) + " is gone");
  // Voices 1 and 2 are taken, so 3 shows that the refused call did not advance the counter.
  EXPECT_EQ(run("return play_sound('boom')"), "3");
}

TEST_F(SoundGlobalsTest, LevelsReachTheMix) {
  ASSERT_EQ(run("return play_sound('hit', {loop = true})"), "1");
  EXPECT_EQ(advance(256).left, 0.5f);
  EXPECT_EQ(run("sound_volume(1, 0/0)"), "nil");  // NaN is silence
  // The ramp takes 480 frames at this rate, so the last of 1024 lies well after it and can be
  // compared exactly.
  EXPECT_EQ(advance(1024).left, 0.0f);  // -60 dB, silent, after the 10 ms ramp
  EXPECT_EQ(run("sound_volume(1, 1)"), "nil");
  // Compared with a tolerance because the level comes back through a computed gain and need not
  // land on 0.5 to the last bit.
  EXPECT_NEAR(advance(1024).left, 0.5f, 1e-5f);
  EXPECT_EQ(run("master_volume(0.5)"), "nil");
  EXPECT_NEAR(advance(1024).left, 0.25f, 1e-5f);
  // The master goes back to 1 in the same script, so the silence that follows is the bus's doing
  // alone.
  EXPECT_EQ(run("master_volume(1) bus_volume('sfx', 0)"), "nil");
  EXPECT_EQ(advance(1024).left, 0.0f);

  // The rows run on the engine as the lines above left it; the last one reads the 0 set for sfx
  // there. Below 0 and NaN become 0, above 1 is kept, and a nil level reads the bus without
  // changing it.
  run_cases(*this, {
      {"bus_volume('music', 0.25) return bus_volume('music')", "0.25"},
      {"bus_volume('music', 2) return bus_volume('music', nil)", "2"},
      {"bus_volume('voice', -3) return bus_volume('voice')", "0"},
      {"bus_volume('ui', 0/0) return bus_volume('ui')", "0"},
      {"return bus_volume('sfx')", "0"},
  });
}

TEST_F(SoundGlobalsTest, ArgumentErrorsAndUnknownNames) {
  // The rows that call find('crate') need an entity of that name.
  add("crate");
  // After an entity the next argument is the sound's name; otherwise the first one is. Options
  // without keys are read by position and must have all six elements, so {1, 1} is refused as
  // length 2. Unknown voices such as 99 or -4 are no error: they do nothing or answer false.
  run_cases(*this, {
      {"play_sound()", "error: missing argument"},
      {"play_sound(find('crate'))", "error: missing argument"},
      {"play_sound(5)", "error: expected a string, got integer"},
      {"play_sound(vec3(0, 0, 0), 'hit')", "error: expected a string, got userdata"},
      {"play_sound(find('crate'), 7)", "error: expected a string, got integer"},
      {"play_sound('hit', 3)", "error: expected a map, got integer"},
      {"play_sound('hit', {bus = 'master'})",
       "error: play_sound options: unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`"},
      {"play_sound('hit', {volum = 1})",
       "error: play_sound options: unknown field `volum`, expected one of `volume`, `pitch`, `loop`, `position`, "
       "`max_distance`, `bus`"},
      {"play_sound('hit', {1, 1})", "error: play_sound options: invalid length 2, expected struct PlayDesc with 6 elements"},
      {"play_sound('nope')", "error: no sound \"nope\"; loaded: boom, hit"},
      {"play_sound(find('crate'), 'Hit')", "error: no sound \"Hit\"; loaded: boom, hit"},
      {"stop_sound()", "error: missing argument"},
      {"stop_sound('3')", "error: expected an integer, got string"},
      {"stop_sound(1, 'x')", "error: expected a number, got string"},
      {"stop_sound(99, nil) stop_sound(-4, 1)", "nil"},
      {"return playing('x')", "error: bad argument #1: error converting Lua string to i64 (expected number)"},
      {"return playing()", "error: bad argument #1: error converting Lua nil to i64 (expected number)"},
      {"return playing(2^70)", "error: bad argument #1: error converting Lua number to i64 (out of range)"},
      {"return playing(12345)", "false"},
      {"sound_volume('1', 1)", "error: bad argument #1: error converting Lua string to i64 (expected number)"},
      {"sound_volume(1, 'x')", "error: expected a number, got string"},
      {"sound_volume(99, 1)", "nil"},
      {"master_volume('x')", "error: expected a number, got string"},
      {"bus_volume()", "error: missing argument"},
      {"bus_volume(3)", "error: expected a string, got integer"},
      {"bus_volume('Music')", "error: bus_volume: no bus \"Music\"; the buses are music, sfx, voice and ui"},
      {"bus_volume('ui', 'x')", "error: expected a number, got string"},
      {"return reverb_zone()", "nil"},
      {"local s = sounds() return s[1] .. ',' .. s[2] .. ',' .. #s", "boom,hit,2"},
  });
  // None of the refusals used up a voice.
  EXPECT_EQ(run("return play_sound('boom', {1, 1, false, {0, 0, 0}, 0, 'ui'})"), "1");
}

TEST_F(SoundGlobalsTest, TheReverbZoneIsNamedWhileTheListenerIsInIt) {
  audio::AudioConfig config;
  config.reverb_zones.push_back({"hall", {0, 0, 0}, {20, 20, 20}, 0.8f, 0.5f, 0.5f, 2});
  config.reverb_zones.push_back({"crypt \"2\"", {40, 0, 0}, {4, 4, 4}, 0.8f, 0.5f, 0.5f, 0});
  engine.audio.apply_config(config);
  EXPECT_EQ(run("return reverb_zone()"), "nil");  // until an update finds the listener
  // The last place returns to the hall after a spot outside both zones, so the answer follows the
  // listener both into and out of a zone.
  const std::pair<audio::Vec3, std::string> places[] = {
      {{9, 0, 0}, "hall"}, {{40, 1, 0}, "crypt \"2\""}, {{30, 0, 0}, "nil"}, {{0, 0, 0}, "hall"}};
  for (const auto& [at, zone] : places) {
    engine.audio.set_listener(at, {});
    // The zone is worked out in the update, so moving the listener alone would leave the old
    // answer.
    engine.audio.update();
    EXPECT_EQ(run("return reverb_zone()"), zone);
  }
}

TEST_F(SoundGlobalsTest, WithNoSoundsLoadedTheMessageSaysSo) {
  // Replaces the whole engine, and with it the two sounds from the set-up.
  engine.audio = audio::AudioEngine::silent("headless");
  EXPECT_EQ(run("return play_sound('hit')"), "error: no sound \"hit\"; there are no sounds loaded");
  EXPECT_EQ(run("master_volume(0.5) return #sounds()"), "0");
}

TEST_F(SoundGlobalsTest, MadeSoundsPlayAtOnceAndCountAgainstTheirLimit) {
  // The new name sorts after boom and hit and is therefore third in the list; its voice is the
  // test's first.
  EXPECT_EQ(run("make_sound('tone', {wave = 'sine', freq = 440, duration = 0.1}) "
                "local s = sounds() return s[3] .. ' ' .. play_sound('tone')"),
            "tone 1");
  // A number names a sound by its text.
  EXPECT_EQ(run("make_sound(5, {wave = 'square', freq = 220, duration = 0.05}) return sounds()[1]"), "5");
  run_cases(*this, {
      {"make_sound()", "error: bad argument #1: error converting Lua nil to String (expected string or number)"},
      {"make_sound(true, {duration = 1})",
       "error: bad argument #1: error converting Lua boolean to String (expected string or number)"},
      {"make_sound('x', 3)", "error: expected a map, got integer"},
      {"make_sound('x', {wave = 'hum', duration = 1})",
       "error: make_sound \"x\": unknown variant `hum`, expected one of `sine`, `square`, `saw`, `triangle`, `noise`"},
  });

}

TEST_F(SoundGlobalsTest, ScriptsMakeSixHundredSecondsInAll) {
  // A refused render still counts its seconds, so the limit is reached
  // without rendering ten minutes of sound.
  const std::string strip = "return (tostring(e):gsub('^%[string \"[^\"]*\"%]:%d+: ', ''))";
  // The frequency of -5 makes every render fail, pcall catches the error, and the gsub takes the
  // chunk name and line off so that only the message is left.
  const std::string make = "local function make(n, d) local ok, e = pcall(make_sound, n, "
                           "{wave = 'sine', freq = -5, duration = d}) " + strip + " end ";
  auto said = [](std::string_view name, std::string_view text) {
    return "make_sound \"" + std::string(name) + "\": " + std::string(text);
  };
  const std::string_view refused = "bad synth description: `freq` must be between 20 and 20000, got -5";
  const std::string_view over = "scripts can make 600 s of sound in all";
  // 19 * 30 = 570, and s20 brings the sum to exactly 600. It gets the renderer's refusal and not
  // the limit's, so 600 itself is still allowed.
  EXPECT_EQ(run(make + "for i = 1, 19 do make('s' .. i, 30) end return make('s20', 30)"), said("s20", refused));
  EXPECT_EQ(run(make + "return make('s21', 30)"), said("s21", over));
  // With 600 s used up even 0.001 s is over; the limit is checked before the description is
  // rendered.
  EXPECT_EQ(run(make + "return make('s21', 0.001)"), said("s21", over));
  // A name made again replaces its own record.
  EXPECT_EQ(run(make + "return make('s1', 30)"), said("s1", refused));
  // The old 30 s of s1 are taken off first: 570 + 30.5 = 600.5, which is over, while 30 again gave
  // 600.
  EXPECT_EQ(run(make + "return make('s1', 30.5)"), said("s1", over));
  // Layers' durations are not counted: a sound of layers alone fits.
  EXPECT_EQ(run("local ok, e = pcall(make_sound, 'l', {layers = {{wave = 'sine', freq = 100, duration = 50}}}) " +
                strip),
            said("l", "bad synth description: missing `duration`"));
}

}  // namespace
}  // namespace hv::play
