// The sounds, play and stop commands and the simulation's sound step, over
// an audio engine that mixes offline (no device is ever opened).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/engine/audio_config.h"
#include "audio/engine/audio_engine.h"
#include "audio/engine/audio_error.h"
#include "engine/core/audio_tick.h"
#include "engine/core/engine.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

audio::SoundData tone(std::size_t frames) {
  return audio::make_sound_data(48000, std::vector<audio::Frame>(frames, {0.5f, 0.5f}));
}

class SoundCommands : public ::testing::Test {
 protected:
  SoundCommands() {
    e.seconds_per_tick = 1.0f / 60.0f;
    e.audio = open_audio_engine(AudioOutput::Offline, false);
    EXPECT_TRUE(e.audio.add_sound("door", tone(4800)));   // 0.1 s
    EXPECT_TRUE(e.audio.add_sound("wind", tone(48000)));  // 1 s
  }
  std::string run(std::string_view command) { return run_command(e, command); }

  Engine e;
};

TEST_F(SoundCommands, SoundsReportsBusesInOrderAndTheOutput) {
  EXPECT_EQ(run(R"({"cmd":"sounds","ignored":1})"),
            R"({"buses":{"music":{"duck":1.0,"volume":1.0},"sfx":{"duck":1.0,"volume":1.0},)"
            R"("ui":{"duck":1.0,"volume":1.0},"voice":{"duck":1.0,"volume":1.0}},)"
            R"("output":"Playing on the offline renderer","playing":true,"reverb_zone":null,)"
            R"("sounds":["door","wind"],"voices":0})");
  Engine silent;
  silent.audio = open_audio_engine(AudioOutput::Offline, true);
  const json::Value muted = *json::parse(run_command(silent, R"({"cmd":"sounds"})"));
  EXPECT_EQ(muted.find("output")->as_string(), "muted by HALVERN_MUTE");
  EXPECT_FALSE(muted.find("playing")->as_bool());
}

TEST_F(SoundCommands, PlayRefusesWithTheTextsAndPlaysNothing) {
  run(R"({"cmd":"spawn","name":"cart"})");
  const CommandCase cases[] = {
      {R"({"cmd":"play"})", "error: play needs a sound name"},
      {R"({"cmd":"play","name":5})", "error: play needs a sound name"},
      {R"({"cmd":"play","name":"door","on":"gate"})", R"(error: no entity named "gate")"},
      {R"({"cmd":"play","name":"door","on":9})", "error: no entity with id 9"},
      {R"({"cmd":"play","name":"door","on":-1})", R"(error: give "id" or "name")"},
      {R"({"cmd":"play","name":"door","loops":true})",
       "error: unknown field `loops`, expected one of `volume`, `pitch`, `loop`, `position`, `max_distance`, "
       "`bus`; did you mean `loop`?"},
      // Three letters allow one edit: vol is too far from volume for a hint.
      {R"({"cmd":"play","name":"door","vol":1})",
       "error: unknown field `vol`, expected one of `volume`, `pitch`, `loop`, `position`, `max_distance`, `bus`"},
      {R"({"cmd":"play","name":"door","loop":"yes"})", R"(error: invalid type: string "yes", expected a boolean)"},
      {R"({"cmd":"play","name":"door","bus":"master"})",
       "error: unknown variant `master`, expected one of `music`, `sfx`, `voice`, `ui`"},
      {R"({"cmd":"play","name":"bell"})", R"(error: no sound "bell"; loaded: door, wind)"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  EXPECT_TRUE(e.audio.playing.empty());
  EXPECT_EQ(e.audio.next_voice, 1u);
}

TEST_F(SoundCommands, PlayStartsVoicesThatFollowTheirEntities) {
  run(R"({"cmd":"spawn","name":"cart","position":[4,0,0]})");
  EXPECT_EQ(run(R"({"cmd":"play","name":"door","volume":-2,"max_distance":0,"bus":null})"), R"({"voice":1})");
  EXPECT_EQ(run(R"({"cmd":"play","name":"wind","on":"cart","loop":true,"position":[100,0,0]})"), R"({"voice":2})");
  EXPECT_EQ(run(R"({"cmd":"play","name":"wind","on":1,"bus":"music"})"), R"({"voice":3})");
  EXPECT_EQ(e.audio.playing.at(1).bus, audio::Bus::Sfx);
  EXPECT_EQ(e.audio.playing.at(3).bus, audio::Bus::Music);
  EXPECT_EQ(e.sound_attachments, (std::vector<audio::SoundAttachment>{{2, 1}, {3, 1}}));
  EXPECT_TRUE(e.audio.playing.at(2).positioned);

  // An entity that is gone lets its voices go on unfollowed.
  run(R"({"cmd":"remove","id":1})");
  step_audio(e);
  EXPECT_TRUE(e.sound_attachments.empty());
  EXPECT_TRUE(e.audio.is_playing(2));
}

TEST_F(SoundCommands, StopFadesOneVoiceOrAll) {
  run(R"({"cmd":"play","name":"wind","loop":true})");
  run(R"({"cmd":"play","name":"wind","loop":true})");
  run(R"({"cmd":"play","name":"wind","loop":true})");
  // An id that does not play changes nothing; fading voices still count.
  EXPECT_EQ(run(R"({"cmd":"stop","voice":70})"), R"({"voices":3})");
  EXPECT_EQ(run(R"({"cmd":"stop","voice":2,"fade":0.5})"), R"({"voices":3})");
  for (int i = 0; i < 20; ++i) step_audio(e);  // a third of a second
  EXPECT_TRUE(e.audio.is_playing(2));
  for (int i = 0; i < 20; ++i) step_audio(e);
  EXPECT_FALSE(e.audio.is_playing(2));
  EXPECT_TRUE(e.audio.is_playing(1));

  // A voice given as a text stops every voice, over 0.02 s whatever the fade.
  EXPECT_EQ(run(R"({"cmd":"stop","voice":"1","fade":2})"), R"({"voices":2})");
  step_audio(e);
  step_audio(e);
  EXPECT_TRUE(e.audio.playing.empty());
}

TEST_F(SoundCommands, TheStepMovesTheListenerEndsVoicesAndLogsLoads) {
  e.camera.position = {1, 2, 3};
  run(R"({"cmd":"play","name":"door"})");
  step_audio(e);
  EXPECT_EQ(e.audio.listener_position, (audio::Vec3{1, 2, 3}));
  // 0.1 s of sound is over after the ticks that mix it.
  for (int i = 0; i < 8; ++i) step_audio(e);
  EXPECT_FALSE(e.audio.is_playing(1));

  // A finished background load that failed is reported as a game error.
  e.audio.load_queue->send({"bell", std::unexpected(audio::AudioError::load("sounds/bell.ogg", "not a sound file"))});
  step_audio(e);
  ASSERT_FALSE(e.recent_errors.empty());
  EXPECT_TRUE(e.recent_errors.back().starts_with("Sound: bell: ")) << e.recent_errors.back();

  // A camera that is not finite leaves the listener where it was.
  e.camera.position = {NAN, 0, 0};
  step_audio(e);
  EXPECT_EQ(e.audio.listener_position, (audio::Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace hv::engine

namespace hv::engine {
namespace {

// The simulation's tick runs the sound step on playing ticks only.
TEST(SoundTick, PlayingTicksMoveTheListenerPausedOnesDoNot) {
  SimState sim;
  sim.hooks = std::make_unique<SimHooks>();
  sim.app = std::make_shared<Channel<AppMessage>>();
  sim.sim = std::make_shared<Channel<SimMessage>>();
  sim.mailbox = std::make_shared<FrameMailbox>();
  set_tick_rate(sim, 60);
  Engine& e = sim.engine;
  e.audio = open_audio_engine(AudioOutput::Offline, false);
  ASSERT_TRUE(e.audio.add_sound("door", tone(4800)));
  ASSERT_TRUE(e.audio.play("door", {}, std::nullopt, e.sound_attachments));
  run_start_pass(sim);

  sim.paused = true;
  e.camera.position = {5, 6, 7};
  for (uint64_t t = 1; t <= 10; ++t) run_tick(sim, t);
  EXPECT_EQ(e.audio.listener_position, (audio::Vec3{}));
  EXPECT_TRUE(e.audio.is_playing(1)) << "no sound is mixed while paused";

  sim.paused = false;
  for (uint64_t t = 11; t <= 20; ++t) run_tick(sim, t);
  EXPECT_EQ(e.audio.listener_position, (audio::Vec3{5, 6, 7}));
  EXPECT_FALSE(e.audio.is_playing(1));
}

}  // namespace
}  // namespace hv::engine
