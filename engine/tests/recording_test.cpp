// The record command: its argument checks in order with their texts, the
// poses along a path and around a point, and the recording's steps, which
// hold the game while a picture is due or pending and answer at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/sim/recording.h"
#include "engine/tests/sim_fixture.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Checks how record arguments become a Recording with its camera poses, then steps recordings by
// hand with the test in the renderer's place. Each step may add a request to a local list of
// shots; the test answers or drops it, and a later step acts on that. When a recording ends, its
// optional slot is emptied and the answer waits in the receiver made with the command. The text
// given here must be valid JSON, since the parsed value is used at once.
Result<Recording> parse(const Engine& e, std::string_view args) { return parse_record_args(e, *json::parse(args)); }

TEST(RecordArgs, EveryTextInCheckOrder) {
  Engine e;
  struct Case {
    const char* args;
    const char* error;
  };
  // Rows with several mistakes pin the order of the checks: frames of -3 is reported before path
  // and orbit together, and an unknown field before the missing position. Refused values are
  // quoted as JSON, so the string "24" keeps its quotes and differs from the number.
  const Case cases[] = {
      {R"({"frames": 0})", "frames takes 1 to 120, not 0"},
      {R"({"frames": 121})", "frames takes 1 to 120, not 121"},
      {R"({"frames": "24"})", R"(frames takes 1 to 120, not "24")"},
      {R"({"frames": 2.5})", "frames takes 1 to 120, not 2.5"},
      {R"({"frames": -3, "path": 1, "orbit": 1})", "frames takes 1 to 120, not -3"},
      {R"({"path": 1, "orbit": 1})", "give path or orbit, not both"},
      {R"({"path": 1})", "path takes a list of keyframes"},
      {R"({"path": [{"position": [0, 0, 0]}]})", "path needs at least 2 keyframes"},
      {R"({"path": [{"position": [0, 0, 0]}, 5]})", R"(path[1] takes {"position": [x, y, z], "look_at": [x, y, z]})"},
      {R"({"path": [{"fov": 1, "zz": 2}, {}]})",
       "path[0].fov is not a keyframe field: use position, look_at, or yaw and pitch"},
      {R"({"path": [{"yaw": 1}, {}]})", "path[0] needs a position"},
      {R"({"path": [{"position": [0, 0]}, {}]})", "path[0].position takes [x, y, z], not [0,0]"},
      {R"({"path": [{"position": [0, 0, 0], "look_at": [0, 0, 0], "yaw": 1}, {}]})",
       "path[0]: give look_at or yaw and pitch, not both"},
      {R"({"path": [{"position": [0, 0, 0], "pitch": "up"}, {}]})", R"(path[0].pitch takes a number, not "up")"},
      {R"({"orbit": [1]})", R"(orbit takes {"center": [x, y, z], "radius": m})"},
      {R"({"orbit": {"radiuss": 2, "zeta": 1}})",
       "orbit.radiuss is not an orbit field: use center, radius, height, degrees or start"},
      {R"({"orbit": {"radius": 2}})", "orbit needs a center"},
      {R"({"orbit": {"center": [0, 0, 0]}})", "orbit needs a radius"},
      {R"({"orbit": {"center": [0, 0, 0], "radius": 0}})", "orbit.radius must be above 0, not 0"},
      {R"({"orbit": {"center": [0, 0, 0], "radius": -2.5}})", "orbit.radius must be above 0, not -2.5"},
      {R"({"orbit": {"center": [0, 0, 0], "radius": 2, "height": null}})", "orbit.height takes a number, not null"},
      {R"({"every": 0})", "every takes 1 to 600 ticks, not 0"},
      {R"({"every": 601})", "every takes 1 to 600 ticks, not 601"},
      {R"({"frames": 120, "every": 31})", "120 frames every 31 ticks is 3720 ticks; the most is 3600 (a minute)"},
      {R"({"name": 5})", "name takes a folder name"},
      {R"({"name": "a b"})", R"(name "a b" must be letters, digits, - and _ (a folder under screenshots/))"},
      {R"({"name": ""})", R"(name "" must be letters, digits, - and _ (a folder under screenshots/))"},
  };
  for (const Case& c : cases) {
    Result<Recording> r = parse(e, c.args);
    ASSERT_FALSE(r) << c.args;
    EXPECT_EQ(r.error().message, c.error) << c.args;
  }
  // 120 frames every 30 ticks is 3600, exactly the most allowed, and the name uses each permitted
  // kind of character.
  EXPECT_TRUE(parse(e, R"({"frames": 120, "every": 30, "name": "take_2-b"})"));

  Result<Recording> plain = parse(e, "{}");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->frames, 24u);
  EXPECT_EQ(plain->every, 6u);
  // Without path or orbit there are no poses to move through, and so no camera to put back.
  EXPECT_TRUE(plain->poses.empty());
  EXPECT_FALSE(plain->saved_camera);
  EXPECT_EQ(plain->dir.parent_path().filename(), "screenshots");
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix.
  EXPECT_EQ(plain->dir.filename().string().rfind("record-", 0), 0u);
}

TEST(RecordArgs, PathAndOrbitPoses) {
  Engine e;
  // Two keyframes, one frame: the first keyframe.
  Result<Recording> one = parse(e, R"({"frames": 1, "path": [{"position": [1, 2, 3]}, {"position": [5, 2, 3]}]})");
  ASSERT_TRUE(one);
  ASSERT_EQ(one->poses.size(), 1u);
  EXPECT_EQ(one->poses[0].x, 1);
  // With a path the default is a picture every tick, not every 6 as in the plain recording above.
  EXPECT_EQ(one->every, 1u);
  EXPECT_TRUE(one->saved_camera);

  // Yaw from 350 to 10 degrees turns 20 degrees through 0.
  Result<Recording> turn = parse(
      e, R"({"frames": 3, "path": [{"position": [0, 0, 0], "yaw": 350}, {"position": [2, 0, 0], "yaw": 10}]})");
  ASSERT_TRUE(turn);
  // The middle of three frames lies halfway: 350 + 20 / 2 = 360 degrees, in radians and not
  // wrapped to 0. Blending the raw numbers would give 180 and face the other way.
  EXPECT_NEAR(turn->poses[1].yaw, 360 * 0.017453292f, 1e-4f);
  EXPECT_NEAR(turn->poses[1].x, 1, 1e-5f);

  // Constant speed: a 0-length first segment takes almost no frames.
  Result<Recording> still = parse(e, R"({"frames": 3, "path": [{"position": [0, 0, 0]}, {"position": [0, 0, 0]},
                                          {"position": [4, 0, 0]}]})");
  ASSERT_TRUE(still);
  // The whole path is 4 long, so the middle frame belongs at 2. Sharing the frames equally between
  // the segments would leave it on the second keyframe, at 0.
  EXPECT_NEAR(still->poses[1].x, 2, 1e-3f);
  EXPECT_EQ(still->poses[2].x, 4);

  Result<Recording> orbit = parse(e, R"({"orbit": {"center": [0, 0, 0], "radius": 4}})");
  ASSERT_TRUE(orbit);
  ASSERT_EQ(orbit->poses.size(), 24u);
  EXPECT_NEAR(orbit->poses[0].x, 0, 1e-5f);
  EXPECT_NEAR(orbit->poses[0].y, 1.4f, 1e-5f);
  EXPECT_NEAR(orbit->poses[0].z, 4, 1e-5f);
  EXPECT_NEAR(orbit->poses[0].yaw, 0, 1e-5f);  // looking along -z at the centre
  // The camera stands above the centre, so it has to look down.
  EXPECT_LT(orbit->poses[0].pitch, 0);
  // A full turn is split by the number of frames, 360 / 24 = 15 degrees each, so the last pose
  // stops one step short of the first.
  EXPECT_NEAR(orbit->poses[1].x, 4 * std::sin(15 * 0.017453292f), 1e-4f);
  Result<Recording> half = parse(e, R"({"orbit": {"center": [0, 0, 0], "radius": 4, "degrees": 180}})");
  ASSERT_TRUE(half);
  // A partial turn does reach its end: the last pose is at 180 degrees, where z is 4 * cos(180) =
  // -4. Steps of 180 / 24 would stop at 172.5 degrees, outside the tolerance.
  EXPECT_NEAR(half->poses.back().z, -4, 1e-4f);
}

TEST(Recording, HoldsForEachPictureAndAnswersAtTheEnd) {
  testing::SimFixture f;
  // The process id keeps test runs at the same time out of each other's folder; what an earlier
  // run left is removed first.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hv-record-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  f.sim.engine.screenshots_dir = dir.string();
  f.sim.engine.seconds_per_tick = 1.0f / 60;
  const Camera before = f.sim.engine.camera;
  // The test keeps the receiving end, as the reply comes only once the last picture is answered.
  auto [request, reply] = CommandRequest::make(
      "record", *json::parse(R"({"frames": 2, "every": 1, "name": "r", "path": [{"position": [0, 5, 0]},
                                   {"position": [4, 5, 0]}]})"));
  dispatch_agent_command(f.sim, std::move(request));
  ASSERT_TRUE(f.sim.recording);
  // The second command gives no arguments, which is valid by itself, so the refusal comes from the
  // recording in progress.
  EXPECT_EQ(*f.ask(R"({"cmd": "record"})"),
            *json::parse(R"({"ok": false, "error": "a recording is already running; wait for its reply"})"));

  std::vector<ScreenshotRequest> shots;
  // One call stands for one tick. The list is never cleared in this test, so the second request is
  // found at index 1.
  auto step = [&] { step_recording(f.sim.recording, f.sim.engine, shots); };
  EXPECT_TRUE(recording_holds(f.sim.recording));
  step();  // the first pose reaches the renderer with this tick's frame
  EXPECT_EQ(f.sim.engine.camera.position, (Vec3{0, 5, 0}));
  EXPECT_TRUE(shots.empty());
  step();  // settled: the picture is asked for
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].path, (dir / "r" / "frame_000.png").string());
  // The folder must exist by the time a picture is asked for, since the path handed out lies
  // inside it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "r"));
  step();  // no answer yet: still held
  EXPECT_TRUE(recording_holds(f.sim.recording));
  std::move(shots[0].request).reply_ok(*json::parse(R"({"path": "a.png"})"));
  step();
  EXPECT_FALSE(recording_holds(f.sim.recording)) << "the game runs one tick between pictures";
  step();  // counts down, moves to pose 1, settles
  EXPECT_EQ(f.sim.engine.camera.position, (Vec3{4, 5, 0}));
  step();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].path, (dir / "r" / "frame_001.png").string());
  // An answer without a path still counts as a picture; it becomes the empty string in the list of
  // frames below.
  std::move(shots[1].request).reply_ok(*json::parse(R"({})"));
  step();
  EXPECT_FALSE(f.sim.recording);
  std::optional<json::Value> answer;
  ASSERT_EQ(reply.poll(answer), OneShotReceiver<json::Value>::State::Ready);
  EXPECT_EQ(json::to_text(*answer->find("result")->find("frames")), R"(["a.png",""])");
  // One tick between pictures at 1/60 of a second is 0.01666..., given to four decimals.
  EXPECT_EQ(json::to_text(*answer->find("result")->find("seconds_between")), "0.0167");
  EXPECT_EQ(answer->find("result")->find("count")->number().u, 2u);
  EXPECT_EQ(f.sim.engine.camera.position, before.position) << "the camera comes back";
  std::filesystem::remove_all(dir);
}

TEST(Recording, FailuresEndItWithTheFrameNumber) {
  Engine e;
  struct Case {
    const char* answer;  // nothing: the app dropped the request
    const char* error;
  };
  // A refusal without a text gets a general one, a refusal with a text passes it on, and a dropped
  // request has its own message; all carry the frame number.
  const Case cases[] = {
      {R"({"ok": false})", "frame 0: the picture failed"},
      {R"({"ok": false, "error": "disk full"})", "frame 0: disk full"},
      {nullptr, "frame 0: the renderer stopped"},
  };
  for (const Case& c : cases) {
    Result<Recording> made = parse_record_args(e, *json::parse(R"({"frames": 1, "name": "x"})"));
    ASSERT_TRUE(made);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("hv-record-fail-" + std::to_string(::getpid()));
    made->dir = dir;
    auto [request, reply] = CommandRequest::make("record", json::Value::object());
    // Parsing leaves the requester to the caller, so the test attaches one here to receive the
    // failure.
    made->requester = std::move(request);
    std::optional<Recording> slot = std::move(*made);
    std::vector<ScreenshotRequest> shots;
    // With no poses there is no camera move to settle, so the first step already asks for the
    // picture; the path recording above needed two.
    step_recording(slot, e, shots);
    ASSERT_EQ(shots.size(), 1u);
    // Clearing the list destroys the request unanswered, which is how the recording learns that no
    // picture will come.
    if (c.answer)
      shots[0].request.reply.send(*json::parse(c.answer));
    else
      shots.clear();
    step_recording(slot, e, shots);
    EXPECT_FALSE(slot);
    std::optional<json::Value> answer;
    ASSERT_EQ(reply.poll(answer), OneShotReceiver<json::Value>::State::Ready);
    // Both sides are written as JSON text, so quotes and escapes are treated alike.
    EXPECT_EQ(json::to_text(*answer->find("error")), json::to_text(json::Value(c.error)));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace hv::engine
