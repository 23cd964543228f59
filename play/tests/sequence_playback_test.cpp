// Cutscene playback: eased keys, the camera taken over and given back, the
// events in order, skipping to the end and the texts for unknown names.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "play/game/sequence_playback.h"
#include "platform/fs/files.h"

namespace hv::play {
namespace {

using EK = SequenceEventKind;

CamKey cam_key(float t, Ease ease = Ease::Linear) {
  CamKey k;
  k.t = t;
  k.ease = ease;
  return k;
}

EntKey ent_key(float t, std::array<float, 3> position, Ease ease = Ease::Linear) {
  EntKey k;
  k.t = t;
  k.position = position;
  k.ease = ease;
  return k;
}

Event cue(float t, std::string name) {
  Event e;
  e.t = t;
  e.cue = std::move(name);
  return e;
}

class SequencePlayerTest : public ::testing::Test {
 protected:
  void add(std::string name, SequenceDef def) {
    player.sequences[std::move(name)] = std::make_shared<const SequenceDef>(std::move(def));
  }
  void play(std::string_view name) {
    Status s = player.play(engine, name, report);
    ASSERT_TRUE(s) << s.error().message;
  }
  engine::EntityId spawn(std::string name) { return engine.entities.insert(std::move(name), engine::EntityRecord{}); }
  const engine::EntityRecord& record(engine::EntityId id) { return *engine.entities.get(id); }

  engine::Engine engine;
  SequencePlayer player;
  std::vector<std::string> reports;
  SequencePlayer::Report report = [this](std::string line) { reports.push_back(std::move(line)); };
};

TEST_F(SequencePlayerTest, MissingSequenceTexts) {
  EXPECT_EQ(missing_sequence_text(SequenceMap{}, "intro"),
            "no sequence \"intro\": there is no sequences/ folder or it holds no .json files");
  add("outro", {});
  add("intro", {});
  EXPECT_EQ(missing_sequence_text(player.sequences, "middle"), "no sequence \"middle\"; the sequences are intro, outro");
  const Status s = player.play(engine, "middle", report);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message, "no sequence \"middle\"; the sequences are intro, outro");
  EXPECT_TRUE(player.events.empty());
}

TEST_F(SequencePlayerTest, DurationIsTheLengthElseTheLatestTime) {
  SequenceDef def;
  EXPECT_EQ(sequence_duration(def), 0.0f);
  def.camera = {cam_key(1.5f)};
  def.tracks = {Track{"door", {ent_key(4, {0, 0, 0})}}};
  def.events = {cue(2, "a")};
  EXPECT_EQ(sequence_duration(def), 4.0f);
  def.length = 9;
  EXPECT_EQ(sequence_duration(def), 9.0f);
}

TEST_F(SequencePlayerTest, EasedKeyValuesAtChosenTimes) {
  struct Case {
    Ease ease;
    float t, x;
  };
  const std::vector<Case> cases = {
      {Ease::Linear, 0, 0},     {Ease::Linear, 1, 5},      {Ease::Linear, 2, 10},  {Ease::Linear, 3, 10},
      {Ease::Smooth, 0.5f, 1.5625f}, {Ease::Smooth, 1, 5}, {Ease::Step, 1.99f, 0}, {Ease::Step, 2, 10},
  };
  const engine::EntityId door = spawn("door");
  for (const Case& c : cases) {
    SequenceDef def;
    def.tracks = {Track{"door", {ent_key(0, {0, 0, 0}), ent_key(2, {10, 0, 0}, c.ease)}}};
    SequencePlayback p;
    p.def = std::make_shared<const SequenceDef>(std::move(def));
    p.bindings = {door};
    p.time = c.t;
    apply_sequence_at(engine, p);
    EXPECT_NEAR(record(door).position.x, c.x, 1e-4) << "ease " << int(c.ease) << " at " << c.t;
  }
}

TEST_F(SequencePlayerTest, CameraYawShortWayEntityAnglesPerAnglePitchClampAndLookAt) {
  const engine::EntityId door = spawn("door");
  SequenceDef def;
  CamKey a = cam_key(0), b = cam_key(2);
  a.yaw = 350;
  b.yaw = 10;
  a.pitch = 0;
  b.pitch = 100;
  def.camera = {a, b};
  EntKey ra = ent_key(0, {0, 0, 0}), rb = ent_key(2, {0, 0, 0});
  ra.rotation = std::array<float, 3>{0, 350, 0};
  rb.rotation = std::array<float, 3>{0, 10, 0};
  def.tracks = {Track{"door", {ra, rb}}};
  add("turn", def);
  play("turn");
  player.playing->time = 1;
  apply_sequence_at(engine, *player.playing);
  EXPECT_NEAR(std::cos(engine.camera.yaw), 1.0, 1e-4) << "through 0, not 180";
  const engine::Quat half = engine::quat_from_euler_degrees({0, 180, 0});
  const engine::Quat got = record(door).rotation;
  EXPECT_NEAR(std::abs(got.x * half.x + got.y * half.y + got.z * half.z + got.w * half.w), 1.0, 1e-4)
      << "entity angles turn the long way, through 180";
  player.playing->time = 2;
  apply_sequence_at(engine, *player.playing);
  EXPECT_FLOAT_EQ(engine.camera.pitch, 1.55f);

  // look_at overrides yaw and pitch: straight above is a pitch of a quarter turn.
  SequenceDef up;
  CamKey k = cam_key(0);
  k.position = std::array<float, 3>{1, 2, 3};
  k.look_at = std::array<float, 3>{1, 12, 3};
  k.yaw = 45;
  k.pitch = 10;
  up.camera = {k};
  add("up", up);
  play("up");
  EXPECT_NEAR(engine.camera.pitch, 1.5707963, 1e-4);
  EXPECT_EQ(engine.camera.position, (engine::Vec3{1, 2, 3}));
}

TEST_F(SequencePlayerTest, CameraTakenOverOnlyWithCameraKeysAndGivenBack) {
  engine.camera.fly = true;
  engine.camera.walk = true;
  const engine::Camera before = engine.camera;
  SequenceDef no_camera;
  no_camera.tracks = {Track{"ghost", {ent_key(1, {1, 1, 1})}}};
  add("tracks", no_camera);
  play("tracks");
  EXPECT_TRUE(engine.camera.fly) << "a sequence without camera keys never touches the camera";
  EXPECT_EQ(reports, std::vector<std::string>{"sequences/tracks.json: no entity is named ghost, so its track does nothing"});
  player.skip(engine);

  SequenceDef cam;
  CamKey k = cam_key(1);
  k.position = std::array<float, 3>{5, 5, 5};
  cam.camera = {k};
  add("cam", cam);
  play("cam");
  EXPECT_FALSE(engine.camera.fly);
  EXPECT_FALSE(engine.camera.walk);
  EXPECT_EQ(engine.camera.position, (engine::Vec3{5, 5, 5}));
  player.step(engine, 2, report);
  EXPECT_FALSE(player.playing);
  EXPECT_TRUE(engine.camera.fly);
  EXPECT_TRUE(engine.camera.walk);
  EXPECT_EQ(engine.camera.position, before.position) << "restore_camera is on by default";

  cam.restore_camera = false;
  add("keep", cam);
  play("keep");
  player.skip(engine);
  EXPECT_EQ(engine.camera.position, (engine::Vec3{5, 5, 5}));
  EXPECT_TRUE(engine.camera.fly) << "the switches come back either way";
}

TEST_F(SequencePlayerTest, EventsStartedCuesOnceDoneAndAnEmptySequenceEndsInItsFirstTick) {
  SequenceDef def;
  def.events = {cue(0, "a"), cue(0.5f, "b"), cue(1, "c")};
  add("s", def);
  add("empty", {});
  play("s");
  player.step(engine, 0.25f, report);
  player.step(engine, 0.25f, report);
  player.step(engine, 0.25f, report);
  player.step(engine, 0.25f, report);
  player.step(engine, 0.25f, report);
  play("empty");
  player.step(engine, 0.1f, report);
  const std::vector<SequenceEvent> want = {
      {"s", EK::Started, std::nullopt}, {"s", EK::Cue, "a"},  {"s", EK::Cue, "b"},
      {"s", EK::Cue, "c"},              {"s", EK::Done, std::nullopt}, {"empty", EK::Started, std::nullopt},
      {"empty", EK::Done, std::nullopt},
  };
  EXPECT_EQ(player.events, want);
  EXPECT_FALSE(player.playing);
}

TEST_F(SequencePlayerTest, SkipJumpsToTheEndFiresRemainingCuesAndNoSounds) {
  const engine::EntityId door = spawn("door");
  SequenceDef def;
  def.tracks = {Track{"door", {ent_key(0, {0, 0, 0}), ent_key(3, {9, 0, 0})}}};
  Event sound;
  sound.t = 2;
  sound.sound = "no_such_sound";
  def.events = {cue(0, "a"), sound, cue(2.5f, "b")};
  add("s", def);
  play("s");
  player.step(engine, 0.1f, report);
  player.skip(engine);
  EXPECT_TRUE(reports.empty()) << "skipped sounds do not play: " << reports[0];
  EXPECT_EQ(record(door).position, (engine::Vec3{9, 0, 0}));
  const std::vector<SequenceEvent> want = {
      {"s", EK::Started, std::nullopt}, {"s", EK::Cue, "a"}, {"s", EK::Cue, "b"}, {"s", EK::Skipped, std::nullopt}};
  EXPECT_EQ(player.events, want);

  // Played ticks do play sounds, and a failing one is reported with the file.
  player.events.clear();
  play("s");
  player.step(engine, 2, report);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("sequences/s.json: ", 0), 0u) << reports[0];
}

TEST_F(SequencePlayerTest, ReplayingStopsThenStartsAndARemovedEntityIsSkipped) {
  const engine::EntityId a = spawn("a");
  const engine::EntityId b = spawn("b");
  SequenceDef def;
  def.tracks = {Track{"a", {ent_key(0, {0, 0, 0}), ent_key(2, {2, 0, 0})}},
                Track{"b", {ent_key(0, {0, 0, 0}), ent_key(2, {4, 0, 0})}}};
  add("s", def);
  play("s");
  play("s");
  const std::vector<SequenceEvent> want = {
      {"s", EK::Started, std::nullopt}, {"s", EK::Stopped, std::nullopt}, {"s", EK::Started, std::nullopt}};
  EXPECT_EQ(player.events, want);
  ASSERT_TRUE(engine.entities.swap_remove(a));
  player.step(engine, 1, report);
  EXPECT_EQ(record(b).position, (engine::Vec3{2, 0, 0}));
  player.end(engine, EK::Stopped);
  EXPECT_EQ(player.events.back(), (SequenceEvent{"s", EK::Stopped, std::nullopt}));
  player.end(engine, EK::Stopped);
  EXPECT_EQ(player.events.size(), 4u) << "ending with nothing playing does nothing";
}

TEST_F(SequencePlayerTest, LoadingKeepsTheLastGoodDefinitionOfAFailingFile) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("hv_sequences_" + std::to_string(::getpid()));
  fs::create_directories(folder / "sequences");
  const auto write = [&](std::string name, std::string_view text) {
    ASSERT_TRUE(write_file_atomic(folder / "sequences" / name, text));
  };
  write("intro.json", R"({"events": [{"t": 0.5, "cue": "go"}]})");
  write("outro.json", R"({"events": [{"t": 1, "cue": "end"}]})");
  write("notes.txt", "not a sequence");
  load_sequences(player, folder, report);
  EXPECT_TRUE(reports.empty());
  ASSERT_EQ(player.sequences.size(), 2u);
  EXPECT_EQ(missing_sequence_text(player.sequences, "x"), "no sequence \"x\"; the sequences are intro, outro");

  write("intro.json", R"({"camera": [{"t": -0.5}]})");
  fs::remove(folder / "sequences" / "outro.json");
  load_sequences(player, folder, report);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].rfind("sequences/intro.json: ", 0), 0u) << reports[0];
  ASSERT_EQ(player.sequences.size(), 1u) << "a removed file's sequence is dropped";
  EXPECT_EQ(player.sequences.at("intro")->events.size(), 1u) << "the last good definition stays";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace hv::play
