/*
 * Checks the script debugger from both sides: the JSON command that sets breakpoints and steps,
 * and the script thread that stops at them. The two meet in a DebugGate. The first tests drive a
 * gate alone and compare replies and error texts; the stepping tests run a game tick on a second
 * thread, wait on the gate until it pauses, read the stop, then send the next action. The stop
 * count has to be read before an action is sent, and a paused thread has to be released before it
 * is joined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "engine/sim/debug_command.h"
#include "engine/sim/debug_gate.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/script/debug_hooks.h"
#include "play/tests/script_frame_fixture.h"

namespace hv::play {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid JSON.
json::Value json_args(std::string_view text) { return *json::parse(text); }

// ---- the debug command ----

std::string debug_error(engine::DebugGate& gate, std::string_view text) {
  Result<json::Value> r = engine::set_breakpoints(gate, json_args(text));
  return r ? "(ok)" : r.error().message;
}

TEST(DebugCommand, AnswersTheStateWithoutArguments) {
  engine::DebugGate gate;
  // A null value counts as an absent argument, and the cmd key is not reported as unknown.
  for (const char* text : {"{}", R"({"cmd":"debug"})", R"({"break":null,"action":null})"}) {
    Result<json::Value> r = engine::set_breakpoints(gate, json_args(text));
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(json::to_text(*r), R"({"breakpoints":[],"file":null,"line":null,"locals":[],"paused":false,"stack":[]})")
        << text;
  }
  EXPECT_EQ(gate.revision(), 0u);
}

TEST(DebugCommand, RefusesEachBadArgumentWithItsTextAndChangesNothing) {
  engine::DebugGate gate;
  gate.set_breakpoints({{"scripts/keep.luau", 1}});
  // Unknown keys are reported before bad values: zap wins over a break that is not a list, and zz
  // over an empty file. A line must be a JSON integer from 1 to 4294967295, so 12.0 and
  // 4294967296, one past 32 bits, are both refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"zap":1,"break":5})", R"(unknown argument "zap" for debug; known: break, action)"},
      {R"({"break":5})", R"(break must be a list like [{"file":"scripts/game.luau","line":12}])"},
      {R"({"break":[3]})", "break[0] must be an object with file and line"},
      {R"({"break":[{}]})", R"(break[0] needs "file", a script path)"},
      {R"({"break":[{"file":"a","line":1},{"file":"","line":2}]})", R"(break[1] needs "file", a script path)"},
      {R"({"break":[{"line":2,"zz":0,"file":""}]})", R"(unknown argument "zz" in break[0]; known: file, line)"},
      {R"({"break":[{"file":"a","line":12.0}]})", R"(break[0] needs "line", a whole number from 1)"},
      {R"({"break":[{"file":"a","line":"12"}]})", R"(break[0] needs "line", a whole number from 1)"},
      {R"({"break":[{"file":"a","line":0}]})", R"(break[0] needs "line", a whole number from 1)"},
      {R"({"break":[{"file":"a","line":4294967296}]})", R"(break[0] needs "line", a whole number from 1)"},
      {R"({"action":"run"})", R"(action must be "continue", "over", "into" or "out")"},
      {R"({"action":"continue"})", "the game is not paused at a breakpoint"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(debug_error(gate, text), message) << text;
    // The list is checked in full before it is stored; otherwise the valid break[0] in the
    // two-entry case would have replaced this breakpoint.
    EXPECT_EQ(gate.breakpoints_snapshot(), (std::vector<engine::Breakpoint>{{"scripts/keep.luau", 1}})) << text;
  }
}

TEST(DebugCommand, StoresBreakpointsOnceEachAndKeepsThemWhenTheActionFails) {
  engine::DebugGate gate;
  EXPECT_EQ(debug_error(gate, R"({"break":[{"file":"a.luau","line":4294967295},{"file":"a.luau","line":3},)"
                              R"({"file":"a.luau","line":4294967295},{"file":"b.luau","line":3}],"action":"over"})"),
            "the game is not paused at a breakpoint");
  EXPECT_EQ(gate.breakpoints_snapshot(),
            (std::vector<engine::Breakpoint>{{"a.luau", 4294967295u}, {"a.luau", 3}, {"b.luau", 3}}));
  EXPECT_EQ(gate.revision(), 1u);
  EXPECT_TRUE(gate.armed());
  EXPECT_EQ(debug_error(gate, R"({"break":[]})"), "(ok)");
  EXPECT_FALSE(gate.armed());
}

TEST(DebugCommand, AnExportedGameClearsButNeverSetsBreakpoints) {
  engine::DebugGate gate;
  gate.set_breakpoints({{"a.luau", 1}});
  gate.set_breakpoints_off(true);
  EXPECT_EQ(debug_error(gate, R"({"break":[{"file":"a.luau","line":2}]})"), "breakpoints are off in an exported game");
  EXPECT_EQ(gate.breakpoints_snapshot().size(), 1u);
  EXPECT_EQ(debug_error(gate, R"({"break":[]})"), "(ok)");
  EXPECT_TRUE(gate.breakpoints_snapshot().empty());
}

TEST(DebugCommand, ARunNothingCanResumeRefusesBreakpoints) {
  engine::DebugGate gate;
  gate.set_unattended(true);
  EXPECT_NE(debug_error(gate, R"({"break":[{"file":"a.luau","line":2}]})").find("nothing can resume"),
            std::string::npos);
  EXPECT_FALSE(gate.armed());
  EXPECT_EQ(debug_error(gate, R"({"break":[]})"), "(ok)");
}

// ---- values as locals show them ----

TEST_F(ScriptTest, ValuesAreDescribedAsTheDebuggerShowsThem) {
  // Each left side is a Luau expression, each right side the type and text shown. Numbers here are
  // written without an exponent, so 1e300 takes 301 digits. Byte 255 is not valid UTF-8 and
  // becomes the replacement character, EF BF BD; the literal is split after it because C++ would
  // read the b as another hex digit. A __tostring that raises an error falls back to the type
  // name.
  const std::pair<const char*, std::pair<std::string, std::string>> cases[] = {
      {"3", {"number", "3"}},
      {"-0", {"number", "0"}},
      {"3.5", {"number", "3.5"}},
      {"1e300", {"number", "1" + std::string(300, '0')}},
      {"-2^63", {"number", "-9223372036854775808"}},
      {"2^63", {"number", "9223372036854776000"}},  // past the range: shortest digits, not clipped
      {"0.1 + 0.2", {"number", "0.30000000000000004"}},
      {"1e-7", {"number", "0.0000001"}},
      {"1/0", {"number", "inf"}},
      {"0/0", {"number", "NaN"}},
      {"nil", {"nil", "nil"}},
      {"false", {"boolean", "false"}},
      {"'hello'", {"string", "hello"}},
      {"'a\\255b'", {"string", "a\xEF\xBF\xBD" "b"}},
      {"vector.create(1, 0.5, -2)", {"value", "vector(1, 0.5, -2)"}},
      {"setmetatable({}, {__tostring = function() return 'Player' end})", {"value", "Player"}},
      {"setmetatable({}, {__tostring = function() error('no') end})", {"value", "table"}},
  };
  for (const auto& [expr, expected] : cases) {
    HookResult r = eval(expr);
    ASSERT_TRUE(r && r->has_value()) << expr;
    EXPECT_EQ(describe_script_value(host.vm, **r), expected) << expr;
  }
  HookResult t = eval("{}");
  auto [type, text] = describe_script_value(host.vm, **t);
  EXPECT_EQ(type, "value");
  EXPECT_EQ(text.rfind("table: ", 0), 0u) << text;
}

// ---- stopping and stepping ----

constexpr std::string_view kGame =
    "function update(dt)\n"        // 1
    "  local a = 3\n"              // 2
    "  local s = 'hi'\n"           // 3
    "  helper(a)\n"                // 4
    "  local z = 1.5\n"            // 5
    "  note('done ' .. z)\n"       // 6
    "end\n"                        // 7
    "function helper(n)\n"         // 8
    "  local inner = n * 2\n"      // 9
    "  local t = {}\n"             // 10
    "  return inner\n"             // 11
    "end\n";                       // 12

// Runs kGame on one thread while the test steers it from another through the shared gate. A test
// that calls tick directly stays on its own thread and must not hit a breakpoint, since nobody
// would be left to resume it.
class DebuggerTest : public ScriptFrameTest {
 protected:
  void SetUp() override {
    ScriptFrameTest::SetUp();
    host.debugger = gate;
    ASSERT_EQ(load(kGame, "scripts/game.luau"), "");
    host.game_script = "scripts/game.luau";
  }
  void TearDown() override {
    gate->release();  // whatever happened, the script thread goes on
    // A test that already joined, or never started the thread, has nothing to join; destroying a
    // thread still joinable would end the process.
    if (sim.joinable()) sim.join();
  }

  // The tick on its own thread, as the simulation thread runs it.
  void tick_in_background() {
    sim = std::thread([this] { tick(); });
  }

  // The next stop after `count`, waited for generously.
  engine::DebugStop next_stop(uint64_t count) {
    std::optional<engine::DebugStop> s = gate->wait_for_next_pause(count, std::chrono::seconds(20));
    EXPECT_TRUE(s) << "no stop after " << count;
    // After a timeout an empty stop is returned, so the caller's checks fail normally instead of
    // reading an empty optional.
    return s.value_or(engine::DebugStop{});
  }

  // Sends the action through the debug command and gives the stop it led to.
  engine::DebugStop act(std::string_view action) {
    // Read before the action goes out: the script thread may reach its next stop at once, and a
    // count read later would include that stop and wait for one more.
    const uint64_t count = gate->stops();
    Result<json::Value> r = engine::set_breakpoints(*gate, json_args(R"({"action":")" + std::string(action) + "\"}"));
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return next_stop(count);
  }

  static std::vector<std::string> stack_of(const engine::DebugStop& s) {
    std::vector<std::string> out;
    for (const engine::DebugFrame& f : s.frames) out.push_back(f.function + ":" + std::to_string(f.line));
    return out;
  }
  static std::vector<std::string> locals_of(const engine::DebugStop& s) {
    std::vector<std::string> out;
    for (const engine::DebugLocal& l : s.locals) out.push_back(l.name + ":" + l.type + "=" + l.value);
    return out;
  }

  std::shared_ptr<engine::DebugGate> gate = std::make_shared<engine::DebugGate>();
  std::thread sim;
};

using Texts = std::vector<std::string>;

TEST_F(DebuggerTest, StopsBeforeTheLineAndStepsIntoOverAndOut) {
  gate->set_breakpoints({{"scripts/game.luau", 4}});
  tick_in_background();
  engine::DebugStop s = next_stop(0);
  EXPECT_EQ(s.reason, "breakpoint");
  EXPECT_EQ(s.file, "scripts/game.luau");
  EXPECT_EQ(s.line, 4u);
  EXPECT_EQ(stack_of(s), (Texts{"update:4"}));
  EXPECT_EQ(locals_of(s), (Texts{"a:number=3", "s:string=hi"}));
  // The state reply shows the same stop.
  Result<json::Value> state = engine::set_breakpoints(*gate, json_args("{}"));
  ASSERT_TRUE(state);
  EXPECT_EQ(json::to_text(*state),
            R"({"breakpoints":[{"file":"scripts/game.luau","line":4}],"file":"scripts/game.luau","line":4,)"
            R"("locals":[{"name":"a","type":"number","value":"3"},{"name":"s","type":"string","value":"hi"}],)"
            R"("paused":true,"reason":"breakpoint","stack":[{"file":"scripts/game.luau","function":"update","line":4}]})");

  s = act("into");
  EXPECT_EQ(s.reason, "step");
  EXPECT_EQ(stack_of(s), (Texts{"helper:9", "update:4"}));
  EXPECT_TRUE(s.locals.empty());
  s = act("over");
  EXPECT_EQ(stack_of(s), (Texts{"helper:10", "update:4"}));
  EXPECT_EQ(locals_of(s), (Texts{"inner:number=6"}));
  // The rest of helper runs, and the stop is at the next line of the caller, not at the call
  // again.
  s = act("out");
  EXPECT_EQ(stack_of(s), (Texts{"update:5"}));
  EXPECT_EQ(locals_of(s), (Texts{"a:number=3", "s:string=hi"}));
  s = act("over");
  EXPECT_EQ(stack_of(s), (Texts{"update:6"}));
  EXPECT_EQ(locals_of(s), (Texts{"a:number=3", "s:string=hi", "z:number=1.5"}));

  const uint64_t count = gate->stops();
  ASSERT_TRUE(engine::set_breakpoints(*gate, json_args(R"({"action":"continue"})")));
  // Joining first makes the count final and the notes complete before this thread reads them.
  sim.join();
  EXPECT_EQ(gate->stops(), count);  // ran to the end
  EXPECT_EQ(notes, (Texts{"done 1.5"}));
  EXPECT_FALSE(gate->current_stop());
}

TEST_F(DebuggerTest, OverACallSkipsItsBreakpoints) {
  gate->set_breakpoints({{"scripts/game.luau", 4}, {"scripts/game.luau", 9}});
  tick_in_background();
  EXPECT_EQ(next_stop(0).line, 4u);
  EXPECT_EQ(stack_of(act("over")), (Texts{"update:5"}));
  ASSERT_TRUE(engine::set_breakpoints(*gate, json_args(R"({"break":[],"action":"continue"})")));
  sim.join();
  EXPECT_EQ(notes, (Texts{"done 1.5"}));
}

TEST_F(DebuggerTest, ScriptsAreInstrumentedExactlyWhileTheDebuggerIsArmed) {
  tick();
  EXPECT_FALSE(host.find_script("scripts/game.luau")->instrumented);
  // The loaded script has another name, so the gate is armed without a stop that would block this
  // thread. The switch shows after the following tick.
  gate->set_breakpoints({{"scripts/elsewhere.luau", 1}});
  tick();
  EXPECT_TRUE(host.find_script("scripts/game.luau")->instrumented);
  gate->set_breakpoints({});
  tick();
  EXPECT_FALSE(host.find_script("scripts/game.luau")->instrumented);
  EXPECT_EQ(notes.size(), 3u);
}

}  // namespace
}  // namespace hv::play
