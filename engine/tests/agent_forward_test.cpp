// Forwarding commands from a connection thread to the engine: limits by
// name, the script debugger's stops, shutdown and dropped requests.

#include <gtest/gtest.h>

#include "engine/tests/agent_support.h"

// In the helpers' namespace: a using-directive would reach the files built after this one.
namespace hv::engine::testing {
namespace {

// Checks what a caller gets back from forward_to_engine when a command is answered, runs out of
// time, meets a stopped script, is dropped or comes after shutdown. The rule given to FakeEngine
// picks the fate of a request, and the test body plays the connection thread that waits. Limits
// come from the command rows in the link, shortened by the engine's scale so that minutes last
// milliseconds. A StoppedScript parks its own thread in the engine's gate until it is let go.
// Success and failure are compared as one kind of text.
std::string body_text(const Forwarded& f) { return compact(f ? *f : f.error().body); }

TEST(AgentForward, RequestsAreCheckedCarryTheWholeCommandAndWakeTheEngine) {
  // Echoes the arguments, so the reply shows that cmd itself travels along with the rest.
  FakeEngine engine([](const std::string&, const json::Value& args) { return FakeEngine::ok(args); });
  const Forwarded reply = forward_to_engine(engine.link(), "spawn", J(R"({"cmd": "spawn", "mesh": "cube"})"));
  ASSERT_TRUE(reply);
  EXPECT_EQ(compact(*reply), R"({"ok":true,"result":{"cmd":"spawn","mesh":"cube"}})");
  const std::vector<FakeEngine::Seen> seen = engine.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "spawn");
  EXPECT_TRUE(seen[0].checked);
  EXPECT_EQ(engine.wakes.load(), 1);
}

TEST(AgentForward, EachCommandHasItsLimitAndItsText) {
  // A game's row with a limit of its own.
  static const CommandRow game[] = {{.name = "playtest", .time_limit_s = 600}};
  static const std::unique_ptr<CommandSet> commands = engine_rows_and(game);
  EXPECT_EQ(command_time_limit(*commands, "drive").count(), 330);
  EXPECT_EQ(command_time_limit(*commands, "record").count(), 180);
  EXPECT_EQ(command_time_limit(*commands, "playtest").count(), 600);
  // Names are matched by case, so Playtest finds no row and gets the usual 30 seconds.
  EXPECT_EQ(command_time_limit(*commands, "Playtest").count(), 30);
  EXPECT_EQ(command_time_limit(*commands, "get").count(), 30);
  EXPECT_EQ(command_time_limit(engine_commands(), "playtest").count(), 30) << "no row, no limit of its own";

  FakeEngine engine([](const std::string&, const json::Value&) { return FakeEngine::hold(); });
  engine.commands = commands.get();
  engine.scale = 1e-4;  // 600 s last 60 ms
  for (const auto& [name, seconds] : std::vector<std::pair<std::string, int>>{
           {"get", 30}, {"record", 180}, {"drive", 330}, {"playtest", 600}}) {
    const auto begin = AgentClock::now();
    const Forwarded reply = forward_to_engine(engine.link(), name, json::Value::object());
    const auto took = AgentClock::now() - begin;
    ASSERT_FALSE(reply) << name;
    EXPECT_EQ(reply.error().status, "504 Gateway Timeout");
    EXPECT_EQ(body_text(reply),
              R"({"error":"engine did not answer in )" + std::to_string(seconds) + R"( s","ok":false})");
    // At this scale a second lasts 0.1 ms, so 330 s become 33 ms, which is seconds / 10. The error
    // text still names the unscaled 330. There is only a lower bound, so a slow machine can't fail
    // it.
    EXPECT_GE(took, std::chrono::milliseconds(seconds / 10)) << name;
  }
}

TEST(AgentForward, AReplyAfterTheCallerGaveUpIsDropped) {
  FakeEngine engine([](const std::string&, const json::Value&) { return FakeEngine::hold(); });
  engine.scale = 1e-4;
  EXPECT_FALSE(forward_to_engine(engine.link(), "get", json::Value::object()));
  EXPECT_EQ(engine.answer_held(), 0u) << "the late reply finds nobody and is dropped";
  EXPECT_EQ(engine.seen().size(), 1u);
}

TEST(AgentForward, AStopAtABreakpointAnswersBeforeOrDuringTheWait) {
  const std::string paused =
      R"({"error":"the game is paused at a breakpoint (scripts/a.luau:7); send {\"cmd\":\"debug\",\"action\":\"continue\"} first","ok":false,"paused":true})";
  FakeEngine engine([](const std::string&, const json::Value&) { return FakeEngine::hold(); });
  {
    StoppedScript stopped(engine.gate, "scripts/a.luau", 7);
    const Forwarded reply = forward_to_engine(engine.link(), "get", json::Value::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().status, "200 OK");
    EXPECT_EQ(body_text(reply), paused);
    EXPECT_TRUE(engine.seen().empty()) << "a stopped game is not sent the command";
  }
  // A new gate for the second half; link() reads the member when called, so the next forward and
  // the later stop share it.
  engine.gate = std::make_shared<DebugGate>();
  std::unique_ptr<StoppedScript> stopped;
  AgentClock::time_point stopped_at;
  std::thread later([&] {
    while (engine.seen().empty()) std::this_thread::sleep_for(1ms);
    // The command is with the engine by now; the pause gives the caller time to be waiting for the
    // reply when the stop comes.
    std::this_thread::sleep_for(20ms);
    stopped_at = AgentClock::now();
    stopped = std::make_unique<StoppedScript>(engine.gate, "scripts/a.luau", 7);
  });
  const Forwarded reply = forward_to_engine(engine.link(), "get", json::Value::object());
  // Taken before join, whose time would otherwise count as part of the answer's delay.
  const auto answered_at = AgentClock::now();
  later.join();
  ASSERT_FALSE(reply);
  EXPECT_EQ(body_text(reply), paused);
  // Noticed at the next 50 ms slice; the margin is for a loaded machine.
  EXPECT_LT(answered_at - stopped_at, 500ms);
}

TEST(AgentForward, ShutdownAndDroppedRequestsHaveTheirAnswers) {
  // Dropping destroys the request with its reply end unused, so the caller learns that no answer
  // can come; the error text therefore names no limit.
  FakeEngine engine([](const std::string&, const json::Value&) { return FakeEngine::drop(); });
  const auto begin = AgentClock::now();
  Forwarded reply = forward_to_engine(engine.link(), "get", json::Value::object());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().status, "504 Gateway Timeout");
  EXPECT_EQ(body_text(reply), R"({"error":"engine did not answer","ok":false})");
  EXPECT_LT(AgentClock::now() - begin, 5s) << "a dropped request is seen at once, not after the limit";

  // Closing also ends the engine's receive loop, so this has to come after the part that needs a
  // request taken and dropped.
  engine.requests->close();
  reply = forward_to_engine(engine.link(), "get", json::Value::object());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().status, "503 Service Unavailable");
  EXPECT_EQ(body_text(reply), R"({"error":"engine is shutting down","ok":false})");
}

// A game row that lets a stopped script go on first, as reload's does.
TEST(AgentForward, ReloadLetsAStoppedScriptGoOnThenRuns) {
  static const CommandRow game[] = {{.name = "reload", .resumes_stopped_script = true}};
  static const std::unique_ptr<CommandSet> commands = engine_rows_and(game);
  FakeEngine engine([](const std::string& name, const json::Value&) { return FakeEngine::ok(json::Value(name)); });
  engine.commands = commands.get();
  StoppedScript stopped(engine.gate, "scripts/a.luau", 7);
  const AgentAnswer reloaded = run_agent_command(engine.link(), J(R"({"cmd": "reload"})"));
  EXPECT_EQ(reloaded.status, "200 OK");
  EXPECT_EQ(compact(reloaded.body), R"({"ok":true,"result":"reload"})");
  while (stopped.action.load() < 0) std::this_thread::sleep_for(1ms);
  // The script's thread stores its action after the gate lets it go, hence the wait. The value can
  // only come from reload, as the destructor that also releases the gate has not run yet.
  EXPECT_EQ(stopped.action.load(), kResumeContinue);
  // Anything else stays refused while a script is stopped.
  StoppedScript again(engine.gate, "scripts/b.luau", 3);
  EXPECT_NE(compact(run_agent_command(engine.link(), J(R"({"cmd": "get"})")).body).find(R"("paused":true)"),
            std::string::npos);
}

}  // namespace
}  // namespace hv::engine::testing
