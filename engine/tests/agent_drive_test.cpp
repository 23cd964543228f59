// The drive command: its argument checks, the input, the wait for ticks,
// the closing queries in order and the replies, over a stand-in engine;
// then one drive of a real simulation.

#include <gtest/gtest.h>

#include "engine/agent/drive_command.h"
#include "engine/tests/agent_support.h"

// In the helpers' namespace: a using-directive would reach the files built after this one.
namespace hv::engine::testing {
namespace {

// Pins the drive command from its argument reader up to a drive sent over HTTP. The Drive fixture
// joins a DriveGame to a FakeEngine, so run_drive_command runs on the test's thread while the game
// answers on the engine's thread, and sent() turns the recorded requests into lines that show
// their order. The game's tick moves only when events is queried, which makes tick counts and the
// distance walked exact. Flags on the game must be set before the drive whose failure they cause.
TEST(DriveArgs, AreCheckedInOrder) {
  const std::string known = "keys, tap, mouse, pad, ticks, timeout, screenshot, path, release, goal, expect";
  // The first case has two faults, an unknown name and a negative ticks, and must report the name:
  // names are checked before values. It also passes cmd, which the reader accepts though its list
  // of known names leaves it out.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"cmd": "drive", "speed": 1, "ticks": -1})", "unknown argument \"speed\" for drive; known: " + known},
      {R"({"expect": 1, "keys": "w"})", "expect must be an object"},
      {R"({"expect": {"fast": true}})",
       "unknown field \"fast\" in expect; known: no_errors, layout_ok, player_moved, max_errors, shot_ok"},
      {R"({"keys": "w"})", "keys must be a list of key names"},
      {R"({"keys": ["w", 5]})", "keys[1] must be a string"},
      {R"({"tap": {}})", "tap must be a list of key names"},
      {R"({"tap": [null]})", "tap[0] must be a string"},
      {R"({"ticks": 3601})", "ticks must be at most 3600"},
      {R"({"ticks": -1})", "ticks must be a whole number, 0 or more"},
      {R"({"ticks": 1.5})", "ticks must be a whole number, 0 or more"},
      {R"({"ticks": 60.0})", "ticks must be a whole number, 0 or more"},
      {R"({"ticks": "60"})", "ticks must be a whole number, 0 or more"},
      {R"({"timeout": 0})", "timeout must be seconds above 0 and at most 300"},
      {R"({"timeout": -1})", "timeout must be seconds above 0 and at most 300"},
      {R"({"timeout": 300.5})", "timeout must be seconds above 0 and at most 300"},
      {R"({"mouse": [1]})", "mouse must be an object"},
      {R"({"mouse": {"dx": 3}})", "mouse needs dx and dy"},
      {R"({"mouse": {"dx": 3, "dy": 0, "x": 1}})", "unknown field \"x\" in mouse; known: dx, dy"},
      {R"({"pad": {"button": "pad:south", "stick": 1}})",
       "unknown field \"stick\" in pad; known: button, axis, value, tap, down"},
      {R"({"pad": "south"})", "pad must be an object"},
      {R"({"path": null})", "path must be a string"},
      {R"({"path": 5, "screenshot": false})", "path must be a string"},
  };
  for (const auto& [args, message] : cases) {
    const Result<DriveSettings> read = read_drive_args(J(args));
    ASSERT_FALSE(read) << args;
    EXPECT_EQ(read.error().message, message) << args;
  }
}

TEST(DriveArgs, DefaultsAndTheTimeoutFromTicks) {
  Result<DriveSettings> s = read_drive_args(J(R"({"cmd": "drive"})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ticks, 60u);
  EXPECT_EQ(s->timeout, 10.0);
  EXPECT_TRUE(s->screenshot && s->release);
  EXPECT_FALSE(s->expect || s->goal || s->path || s->mouse || s->pad);
  EXPECT_TRUE(read_drive_args(J("[1, 2]")));

  // The default is a sixth of a second per tick, kept between 10 and 300 seconds: 120 ticks give
  // 20 and 600 give 100, while 0 would give 0 and is raised to 10, and 3600 would give 600 and is
  // cut to 300.
  for (const auto& [ticks, seconds] :
       std::vector<std::pair<uint64_t, double>>{{0, 10}, {60, 10}, {120, 20}, {600, 100}, {1800, 300}, {3600, 300}})
    EXPECT_EQ(drive_default_timeout(ticks), seconds) << ticks;
  // A null mouse or pad is accepted, unlike a null path, which is refused. A goal of blanks alone
  // counts as no goal, and a screenshot of 1 still reads as true.
  s = read_drive_args(J(R"({"ticks": 600, "timeout": "5", "goal": "  ", "mouse": null, "pad": null,
                            "screenshot": 1, "release": false, "expect": {"player_moved": true}})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->timeout, 100.0) << "a timeout that is not a number leaves the default";
  EXPECT_FALSE(s->goal);
  EXPECT_TRUE(s->screenshot);
  EXPECT_FALSE(s->release);
  EXPECT_TRUE(s->player_moved_wanted);
  s = read_drive_args(J(R"({"ticks": 3600, "timeout": 300, "goal": 5, "path": "a.png", "screenshot": false})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->timeout, 300.0);
  EXPECT_FALSE(s->goal);
  EXPECT_EQ(s->path.value_or(""), "a.png");
  // Trimming covers the wide space U+3000 and the line break as well as plain blanks; blanks
  // inside the goal stay.
  EXPECT_EQ(read_drive_args(J(R"({"goal": " \u3000reach the door\n"})"))->goal.value_or(""), "reach the door");
}

// A small game behind the stand-in engine: the tick moves on with every
// events query, the player walks while w is down.
struct DriveGame {
  // Held for each answer, as the answers come from an engine's thread and one test puts two
  // engines in front of the same game.
  std::mutex mutex;
  uint64_t tick = 100;
  uint64_t step = 1;  // ticks per events query
  bool w_down = false;
  double z = 0;
  bool camera_works = true, info_works = true, screenshot_works = true, events_work = true;
  json::Value errors = json::Value::array();

  FakeEngine::Outcome answer(const std::string& name, const json::Value& args) {
    std::lock_guard lock(mutex);
    if (name == "events") {
      // Only queries with since fail, so the opening query still succeeds and the failure lands in
      // the wait, with the keys already down.
      if (!events_work && args.find("since")) return FakeEngine::error("events broke");
      tick += step;
      // Distance counts queries, not time: three polls with w down add 0.1 three times, which as
      // doubles gives 0.30000000000000004.
      if (w_down) z += 0.1;
      json::Value r = J(R"({"seq": 5, "next": 5, "events": []})");
      r.set("tick", tick);
      // Of drive's queries only the closing one asks by kinds, so the error event can't reach the
      // opening query or the polls.
      if (args.find("kinds"))
        r.set("events", J(R"([{"kind": "error", "message": "nil value", "seq": 5, "tick": 101}])"));
      return FakeEngine::ok(std::move(r));
    }
    if (name == "key") {
      const std::string key(args.find("key")->as_string());
      if (key == "bad") return FakeEngine::error("unknown key \"bad\"");
      if (key == "w" && args.find("down")) w_down = args.find("down")->as_bool();
      return FakeEngine::ok({});
    }
    if (name == "mouse" || name == "pad") return FakeEngine::ok({});
    if (name == "screenshot") {
      if (!screenshot_works) return FakeEngine::error("screenshot needs a window; this run has none");
      return FakeEngine::ok(J(R"({"path": "shots/drive.png"})"));
    }
    if (name == "errors") return FakeEngine::ok(errors);
    if (name == "camera") return camera_works ? FakeEngine::ok(J(R"({"position": [0, 2, 0]})")) : FakeEngine::error("no camera");
    if (name == "info") return info_works ? FakeEngine::ok(J(R"({"title": "t"})")) : FakeEngine::error("no info");
    if (name == "list") {
      json::Value player = J(R"({"name": "player"})");
      player.set("position", json::Value::array({json::Value(0), json::Value(0), json::Value(z)}));
      json::Value r = json::Value::object();
      r.set("entities", json::Value::array({player}));
      return FakeEngine::ok(std::move(r));
    }
    return FakeEngine::error("unknown command " + name);
  }
};

struct Drive : ::testing::Test {
  // Must stay above engine: members are destroyed in reverse order, so the engine joins its
  // thread, which calls into game, before game goes.
  DriveGame game;
  FakeEngine engine{[this](const std::string& name, const json::Value& args) { return game.answer(name, args); }};

  AgentAnswer drive(std::string_view args) { return run_drive_command(engine.link(), J(args)); }
  // The commands sent, key commands with their key and flag.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // The engine records a request before it replies, so once drive has returned, the commands it
    // got answers to are all in this list.
    for (const FakeEngine::Seen& s : engine.seen()) {
      std::string line = s.name;
      if (s.name == "key") {
        line += " " + std::string(s.args.find("key")->as_string());
        for (const char* flag : {"down", "tap"})
          if (const json::Value* v = s.args.find(flag)) line += std::string(" ") + flag + "=" + compact(*v);
      }
      if (s.name == "events") line += " " + compact(s.args);
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(Drive, RunsTheInputTheWaitAndTheClosingQueriesInOrder) {
  const AgentAnswer a = drive(R"({"cmd": "drive", "keys": ["w"], "tap": ["space"], "mouse": {"dx": 3, "dy": 0},
      "pad": {"button": "pad:south", "tap": true}, "ticks": 3, "goal": "  reach the door ", "path": "shots/a.png",
      "expect": {"no_errors": true, "player_moved": true}})");
  // The first list, taken before the keys, gives the starting position player_moved needs. The
  // opening query reports tick 101, so 3 ticks are done at 104, after three polls. The held key is
  // let go before the screenshot and the closing queries, so the player stands still by then; the
  // tap gets no release.
  const std::vector<std::string> expected = {
      R"(events {"cmd":"events","limit":0})",
      "list",
      "key w down=true",
      "key space tap=true",
      "mouse",
      "pad",
      R"(events {"cmd":"events","limit":0,"since":5})",
      R"(events {"cmd":"events","limit":0,"since":5})",
      R"(events {"cmd":"events","limit":0,"since":5})",
      "key w down=false",
      "screenshot",
      "errors",
      R"(events {"cmd":"events","kinds":["error"],"limit":1000,"since":5})",
      "camera",
      "list",
  };
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(engine.seen()[10].args.find("path")->as_string(), "shots/a.png");
  ASSERT_EQ(a.status, "200 OK");
  json::Value r = *a.body.find("result");
  ASSERT_TRUE(r.find("judge"));
  r.erase("judge");
  // The tick is the last poll's 104, although the closing events query moves the game to 105. No
  // script error is listed, but the one error event is over max_errors 0, so no_errors fails and
  // the verdict with it, even though the player moved.
  EXPECT_EQ(compact(r), compact(J(R"({
    "ticks": 3, "tick": 104, "started": 101, "since": 5,
    "screenshot": {"path": "shots/drive.png"},
    "errors": [],
    "error_events": [{"kind": "error", "message": "nil value", "seq": 5, "tick": 101}],
    "camera": {"position": [0, 2, 0]},
    "player": {"name": "player", "position": [0, 0, 0.30000000000000004]},
    "goal": "reach the door",
    "report": {"checks": [
      {"name": "no_errors", "ok": false, "script_errors": 0, "error_events": 1, "max_errors": 0},
      {"name": "player_moved", "ok": true, "distance": 0.30000000000000004}]},
    "verdict": "fail",
    "fix_plan": {"goal": "reach the door",
      "instruction": "Send plan with these steps (edit as needed), fix each one, then drive again.",
      "steps": ["Read errors and log; fix every script and file error, then re-check",
                "drive again with expect { no_errors: true, layout_ok: true } and judge the screenshot"]}
  })")));
}

TEST_F(Drive, TicksZeroWithoutAScreenshotWaitsForNothing) {
  const AgentAnswer a = drive(R"({"cmd": "drive", "ticks": 0, "screenshot": false, "expect": {}})");
  const std::vector<std::string> expected = {
      R"(events {"cmd":"events","limit":0})", "errors",
      R"(events {"cmd":"events","kinds":["error"],"limit":1000,"since":5})", "camera", "list"};
  EXPECT_EQ(sent(), expected);
  const json::Value& r = *a.body.find("result");
  EXPECT_EQ(compact(*r.find("tick")), compact(*r.find("started")));
  EXPECT_FALSE(r.find("judge") || r.find("screenshot") || r.find("fix_plan") || r.find("goal"));
  EXPECT_EQ(compact(*r.find("report")), R"({"checks":[]})");
  EXPECT_EQ(compact(*r.find("verdict")), R"("inconclusive")");
}

TEST_F(Drive, AFailedKeyLetsGoOfTheKeysAlreadyHeld) {
  AgentAnswer a = drive(R"({"keys": ["w", "shift", "bad", "d"], "screenshot": false})");
  EXPECT_EQ(a.status + " " + compact(a.body), R"(200 OK {"error":"unknown key \"bad\"","ok":false})");
  // Only w and shift, which the game accepted, are let go, in the order they were pressed. The bad
  // key gets no release and d is never sent.
  std::vector<std::string> expected = {R"(events {"cmd":"events","limit":0})", "key w down=true",
                                       "key shift down=true", "key bad down=true", "key w down=false",
                                       "key shift down=false"};
  EXPECT_EQ(sent(), expected);
  EXPECT_FALSE(game.w_down);

  // A failed tap, mouse or pad input does the same; with release false the
  // keys stay down for the agent to let go.
  FakeEngine keeping([this](const std::string& name, const json::Value& args) { return game.answer(name, args); });
  // The drive before this one left w up, so w being down afterwards comes from this one. The tap
  // is sent after the held keys, so its failure finds w already held.
  a = run_drive_command(keeping.link(), J(R"({"keys": ["w"], "tap": ["bad"], "release": false})"));
  EXPECT_EQ(compact(a.body), R"({"error":"unknown key \"bad\"","ok":false})");
  EXPECT_TRUE(game.w_down);
}

TEST_F(Drive, TheLimitEndsTheWaitWithWhatWasSeen) {
  // The tick stays at 100, so the wanted 3600 ticks never pass and only the timeout can end the
  // wait.
  game.step = 0;
  const AgentAnswer a = drive(R"({"keys": ["w"], "ticks": 3600, "timeout": 0.05})");
  EXPECT_EQ(a.status + " " + compact(a.body),
            R"(200 OK {"error":"drive timed out after 0.05 s","error_kind":"timeout","last_seen":{"seq":5,"started_tick":100,"tick":100,"ticks_wanted":3600},"ok":false,"timeout":0.05})");
  // The release is the last command: after a timeout no closing query is sent.
  EXPECT_EQ(sent().back(), "key w down=false");
}

TEST_F(Drive, AFailingPollLetsGoAndAnswersTheFailure) {
  game.events_work = false;
  const AgentAnswer a = drive(R"({"keys": ["w"], "ticks": 5})");
  EXPECT_EQ(compact(a.body), R"({"error":"events broke","ok":false})");
  EXPECT_EQ(sent().back(), "key w down=false");
}

TEST_F(Drive, ClosingQueriesFallBackOrFail) {
  game.camera_works = false;
  AgentAnswer a = drive(R"({"ticks": 1, "screenshot": false})");
  EXPECT_EQ(compact(*a.body.find("result")->find("camera")), R"({"title":"t"})");
  game.info_works = false;
  a = drive(R"({"ticks": 1, "screenshot": false})");
  // Once info fails too there is nothing to fall back on, and the whole drive is an error although
  // its tick was reached.
  EXPECT_EQ(compact(a.body), R"({"error":"no info","ok":false})");
  game.screenshot_works = false;
  a = drive(R"({"ticks": 1})");
  // Camera and info are still broken, yet the screenshot's error is the one reported, because it
  // is asked for first.
  EXPECT_EQ(compact(a.body), R"({"error":"screenshot needs a window; this run has none","ok":false})");
}

TEST_F(Drive, AStoppedScriptEndsTheDriveAtItsFirstQuery) {
  // The constructor returns only once the gate shows the stop, so the drive can't slip past it.
  StoppedScript stopped(engine.gate, "scripts/a.luau", 2);
  const AgentAnswer a = drive(R"({"keys": ["w"]})");
  EXPECT_EQ(compact(*a.body.find("paused")), "true");
  EXPECT_TRUE(engine.seen().empty());
}

TEST(DriveReal, DrivesARealSimulationWindowless) {
  RunningChannel run;
  {
    // Held only for this block: the simulation's errors command takes the same mutex, and the
    // drive would wait for it if the lock lasted through the post.
    std::lock_guard lock(run.game->mutex);
    run.game->errors = J(R"(["scripts/a.luau:3: boom"])");
  }
  json::Value answer = post(run.port(), R"({"cmd": "drive", "keys": ["w"], "ticks": 6, "screenshot": false,
                                           "expect": {"no_errors": true, "layout_ok": true}})");
  const json::Value& r = *answer.find("result");
  // A real simulation keeps ticking between polls and may pass the target, so the bound is a
  // minimum.
  EXPECT_GE(r.find("tick")->number().u, r.find("started")->number().u + 6);
  EXPECT_EQ(compact(*r.find("errors")), R"(["scripts/a.luau:3: boom"])");
  EXPECT_EQ(compact(*r.find("player")), "null");
  ASSERT_TRUE(r.find("camera")->find("position"));
  // The game's layout is left unset, so its command fails; that makes layout_ok null, not false,
  // and the verdict comes from the one script error.
  EXPECT_EQ(compact(*r.find("report")->find("checks")),
            R"([{"error_events":0,"max_errors":0,"name":"no_errors","ok":false,"script_errors":1},{"detail":"layout did not answer","name":"layout_ok","ok":null}])");
  EXPECT_EQ(compact(*r.find("verdict")), R"("fail")");

  // Without a window the screenshot fails, and so does a drive that asks for one.
  answer = post(run.port(), R"({"cmd": "drive", "ticks": 0})");
  EXPECT_EQ(compact(answer), R"({"api":2,"error":"screenshot needs a window; this run has none","ok":false})");
}

}  // namespace
}  // namespace hv::engine::testing
