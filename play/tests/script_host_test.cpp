/*
 * Checks what a script host offers and which limits it sets: the global names and libraries, the
 * number methods, the memory and call budgets, and the reporting of errors. Most tests wrap an
 * expression or a small function in a chunk, call it through the fixture and compare the result or
 * the first line of the error. The tests without the fixture build their own host or bare VM,
 * because they move it, replace its records or make it end the program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "play/script/call_budget.h"
#include "play/script/host_records.h"
#include "play/script/api_reference.h"
#include "play/script/script_globals.h"
#include "play/tests/registered_globals.h"
#include "play/tests/script_fixture.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;

// ---- construction -------------------------------------------------------------------

TEST_F(ScriptTest, SandboxedNamesAreUnknownVariables) {
  // Reading such a name fails when the function runs, not at load. The source puts the name on its
  // second line, hence the 2 in the message.
  for (const char* name : {"require", "load", "loadstring", "dofile", "getfenv", "setfenv", "newproxy",
                           "collectgarbage", "_G", "os"}) {
    ASSERT_EQ(load("function f()\n  return " + std::string(name) + "\nend\n"), "");
    EXPECT_EQ(first_line(error_of("f")), "[string \"scripts/t.luau\"]:2: unknown variable " + std::string(name))
        << name;
  }
}

TEST_F(ScriptTest, LibrariesWork) {
  struct Case {
    const char* expr;
    double want;
  } cases[] = {
      {"#string.upper('ab')", 2},
      {"#table.concat({'a', 'b'}, ',')", 3},
      {"math.floor(2.7)", 2},
      {"utf8.codepoint(utf8.char(228))", 228},
      {"bit32.band(6, 3)", 2},
      {"buffer.len(buffer.create(4))", 4},
      {"vector.create(1, 2, 3).y", 2},
      {"coroutine.wrap(function() return 5 end)()", 5},
      {"len({a = 1, b = 2})", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.expr), c.want) << c.expr;
}

TEST_F(ScriptTest, MemoryIsLimitedTo512MiB) {
  EXPECT_EQ(kScriptMemoryLimit, 536'870'912u);
  // One call's budget copies far less than 512 MiB, so the limit is shown
  // with a smaller one: an allocation beyond it fails inside the script.
  host.vm.set_memory_limit(std::size_t{16} << 20);
  // 20 MiB exceeds the lowered limit of 16 MiB, while the 1 MiB string below fits and shows that
  // the VM stays usable after the failure.
  ASSERT_EQ(load("function f()\n  return #string.rep('x', 20 * 1024 * 1024)\nend\n"), "");
  EXPECT_EQ(error_of("f"), "not enough memory");
  EXPECT_EQ(number("#string.rep('x', 1024 * 1024)"), 1024 * 1024);
}

TEST_F(ScriptTest, NumberMetatableIsInstalledAndItsGlobalGone) {
  EXPECT_EQ(number("(3).abs()"), 3);
  ASSERT_EQ(load("function f()\n  return __halvern_num_mt\nend\n"), "");
  EXPECT_EQ(first_line(error_of("f")), "[string \"scripts/t.luau\"]:2: unknown variable __halvern_num_mt");
}

TEST_F(ScriptTest, EveryCoreAndWorldNameIsAFunction) {
  // count grows by one per listed name while the set swallows repeats, so unequal sizes reveal a
  // duplicate. type_of is in the tally from the start, which is why count begins at 1.
  std::set<std::string_view> expected = {"type_of"};
  std::size_t count = 1;
  for (std::span<const std::string_view> list :
       {std::span<const std::string_view>(kCoreGlobalsBefore), std::span<const std::string_view>(kWorldGlobals),
        std::span<const std::string_view>(kCoreGlobalsAfter)}) {
    for (std::string_view name : list) {
      ++count;
      expected.insert(name);
      auto v = host.vm.get(host.vm.globals(), luau::Value::string(name));
      ASSERT_TRUE(v);
      EXPECT_EQ(v->kind(), luau::Kind::Function) << name;
    }
  }
  EXPECT_EQ(expected.size(), count) << "a name is registered twice";
  // The reference table's globals are exactly these.
  std::set<std::string_view> globals;
  for (const ApiEntry& row : api_reference())
    if (used_as_global(row.use)) {
      EXPECT_TRUE(globals.insert(row.name).second) << row.name;
    }
  EXPECT_EQ(globals, expected);
}

TEST_F(ScriptTest, DebugIsTheApiFunctionNotTheLibrary) {
  // f shows that debug is a function; g fails because a function value has no fields to read.
  ASSERT_EQ(load("function f()\n  return type(debug)\nend\nfunction g()\n  return debug.info\nend\n"), "");
  auto r = call("f");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->as_string(), "function");
  EXPECT_NE(error_of("g"), "");
}

TEST_F(ScriptTest, AFreshHostHasNothingYet) {
  EXPECT_TRUE(host.error_log.empty());
  EXPECT_TRUE(host.recent_errors.empty());
  EXPECT_EQ(host.reported_errors, 0u);
  EXPECT_EQ(host.printed_errors, 0u);
  EXPECT_FALSE(host.game_script);
  EXPECT_FALSE(host.game_started);
  EXPECT_FALSE(host.game_failed);
  EXPECT_EQ(host.instrumentation, Instrumentation::Undecided);
  EXPECT_TRUE(host.scripts.empty());
  EXPECT_TRUE(host.state->read()->entity_scripts.empty());
  EXPECT_EQ(host.game_this.kind(), luau::Kind::Table);
  EXPECT_EQ(host.eval_env.kind(), luau::Kind::Table);
  const CallBudget* b = host.vm.record<CallBudget>();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ops_left, kCallOperations);
  EXPECT_EQ(b->limit, 2s);
}

TEST(ScriptHost, AMovedHostKeepsItsVmAndRecords) {
  ScriptHost a{api::script_api()};
  ASSERT_TRUE(instrument_chunk(a, "scripts/m.luau", "function f() return 3 end"));
  // The function compiled before the move must run through b; a is not used after this line.
  ScriptHost b(std::move(a));
  HookResult r = run_hook_with_debug(b, "scripts/m.luau", "f", luau::Value(), {});
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->as_number(), 3);
  EXPECT_NE(b.vm.record<HostRecord>(), nullptr);
}

// The record remembered on a thread is not served once a host has ended:
// a record put where the old one was is the one found.
TEST(ScriptHost, ARecordPutInPlaceOfAnEndedOneIsFound) {
  auto vm = luau::Vm::create();
  ASSERT_TRUE(vm);
  // Held here, so that the new record cannot take the old one's address.
  const auto first = std::make_shared<HostRecord>();
  vm->set_record(first);
  // This lookup makes the thread remember the first record, which the lookups after the release
  // must not return.
  EXPECT_EQ(&host_record(*vm), first.get());
  release_host_records(*vm);
  vm->set_record(std::make_shared<HostRecord>());
  EXPECT_EQ(&host_record(*vm), vm->record<HostRecord>());
  EXPECT_NE(&host_record(*vm), first.get());
}

// The bare VM still has _G, so a metatable can refuse new names; __newindex fires because vec3 is
// not set yet. Level 0 keeps error from adding a position, so the text is plain locked.
// EXPECT_DEATH runs the block in a child process and matches what it writes to stderr.
TEST(ScriptHostDeath, AGlobalThatCannotBeSetStopsTheProgram) {
  EXPECT_DEATH(
      {
        auto vm = luau::Vm::create();
        auto chunk = vm->load("t", "setmetatable(_G, {__newindex = function() error('locked', 0) end})");
        (void)vm->call(*chunk);
        register_script_global(*vm, "vec3", luau::Value::boolean(true));
      },
      "register vec3: locked");
}

// ---- prelude ------------------------------------------------------------------------

TEST_F(ScriptTest, PreludeNumberMethodsAndTables) {
  // round takes halves upward, so 2.5 gives 3 and -2.5 gives -2; to_int goes down rather than
  // towards zero, so -3.7 gives -4. The methods are called with a dot, and max with a colon too.
  // len counts keyed and array entries together: {a = 1, b = 2, 4} has 3.
  struct Case {
    const char* expr;
    double want;
  } cases[] = {
      {"(2.5).round()", 3},       {"(-2.5).round()", -2},   {"(-3.7).to_int()", -4}, {"(0).sign()", 0},
      {"(-0.5).sign()", -1},      {"(4).sign()", 1},        {"(5).clamp(0, 3)", 3},  {"(-1).clamp(0, 3)", 0},
      {"(3).abs()", 3},           {"(-3).abs()", 3},        {"(2).max(5)", 5},       {"(2).min(5)", 2},
      {"(9).sqrt()", 3},          {"(1.5).to_float()", 1.5}, {"(1.2).ceil()", 2},    {"(1.8).floor()", 1},
      {"(0).cos()", 1},           {"(0).sin()", 0},         {"(7):max(1)", 7},
      {"len({})", 0},             {"len({1, 2, 3})", 3},    {"len({a = 1, b = 2, 4})", 3},
      {"#keys({})", 0},           {"#keys({a = 1, b = 2})", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.expr), c.want) << c.expr;
}

// Numbers share one metatable. Scripts get false in place of the table, so they cannot change it
// for the whole VM this way.
TEST_F(ScriptTest, GetmetatableOfANumberIsFalse) {
  auto r = eval("getmetatable(1)");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->kind(), luau::Kind::Boolean);
  EXPECT_FALSE((*r)->as_bool());
}

TEST_F(ScriptTest, AnUnknownNumberMethodFailsAtTheLineThatReadsIt) {
  // foo is read but not called, so the failure has to come from the lookup itself.
  ASSERT_EQ(load("function f()\n  local m = (5).foo\n  return 1\nend\n"), "");
  EXPECT_EQ(first_line(error_of("f")), "[string \"scripts/t.luau\"]:2: a number has no method foo");
}

TEST_F(ScriptTest, FixedAsANumberMethodCallsTheGlobalAtTheCall) {
  ASSERT_EQ(load("function f()\n  return (2.5).fixed(1)\nend\n"), "");
  auto r = call("f");
  ASSERT_TRUE(r && r->has_value());
  EXPECT_EQ((*r)->as_string(), "2.5");
}

TEST_F(ScriptTest, CallDepthStillWorksAfterTheDebugLibraryWent) {
  // Luau makes no tail calls, so outer keeps its frame while inner runs, and the depth is one
  // greater than in a direct call of inner. The subtraction cancels out how deep f itself sits.
  ASSERT_EQ(load("function inner()\n  return __halvern_depth()\nend\nfunction outer()\n  return inner()\nend\n"
                 "function f()\n  return outer() - inner()\nend\n"),
            "");
  auto r = call("f");
  ASSERT_TRUE(r && r->has_value()) << (r ? "" : r.error().text());
  EXPECT_EQ((*r)->as_number(), 1);
}

// ---- budget ------------------------------------------------------------------------

TEST_F(ScriptTest, AnEndlessLoopFailsAndTheNextCallHasAFullBudget) {
  ASSERT_EQ(load("function f()\n  while true do end\nend\n"
                 "function g()\n  local n = 0\n  for i = 1, 70000 do n += 1 end\n  return n\nend\n"),
            "");
  std::string e = first_line(error_of("f"));
  // Either limit may strike first, depending on how fast the machine loops.
  EXPECT_TRUE(e.find("too many operations") != std::string::npos || e.find("ran longer than 2 s") != std::string::npos)
      << e;
  // 70000 steps succeed right after the exhausted call, so the budget was filled up again.
  auto r = call("g");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)->as_number(), 70000);
}

// pcall swallows the first error, but the budget stays spent, so the short loop after it raises
// the error again and f does not reach its return.
TEST_F(ScriptTest, ACaughtBudgetErrorComesBackAtTheNextCheckpoint) {
  ASSERT_EQ(load("function f()\n  pcall(function() while true do end end)\n  for i = 1, 10 do end\n  return 1\nend\n"), "");
  EXPECT_NE(error_of("f").find("too many operations"), std::string::npos);
}

TEST_F(ScriptTest, TimePausedAtABreakpointDoesNotCount) {
  // A stand-in for the debugger's stop: waits, then takes the wait out of
  // the call as the line hook does.
  auto pause = [](bool accounted) {
    // One native body serves both names; the flag decides whether the sleep is booked as paused.
    return [accounted](luau::Call& call) -> luau::VmResult<int> {
      // The whole wait is taken out, as the hook takes its measured stop: a
      // busy machine may oversleep well past 80 ms.
      const auto start = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(80ms);
      const auto slept = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
      if (accounted) call.vm().record<CallBudget>()->add_pause(slept);
      return 0;
    };
  };
  for (auto [name, accounted] : {std::pair{"stop", true}, std::pair{"hang", false}}) {
    auto fn = host.vm.new_function(name, pause(accounted));
    ASSERT_TRUE(fn);
    ASSERT_TRUE(host.vm.set(host.vm.globals(), luau::Value::string(name), *fn));
  }
  host.vm.record<CallBudget>()->limit = 50ms;
  // The loops after the waits are needed: the time limit is noticed at a checkpoint in the loop,
  // not while the native sleeps.
  ASSERT_EQ(load("function f()\n  stop()\n  for i = 1, 20000 do end\nend\n"
                 "function g()\n  hang()\n  for i = 1, 20000 do end\nend\n"),
            "");
  EXPECT_EQ(error_of("f"), "");
  EXPECT_GE(host.vm.record<CallBudget>()->paused, 80ms);
  EXPECT_EQ(first_line(error_of("g")), "[string \"scripts/t.luau\"]:7: ran longer than 0.05 s");
}

// ---- reported errors -----------------------------------------------------------------

TEST_F(ScriptTest, ReportErrorCutsLongTextsAtACharacterBoundary) {
  ::testing::internal::CaptureStderr();
  host.report_error(std::string(5000, 'a'));
  std::string cut = std::string(4095, 'b') + "\xC3\xA9" + std::string(1000, 'c');  // é spans bytes 4096 and 4097
  host.report_error(cut);
  std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(host.error_log.size(), 2u);
  EXPECT_EQ(host.error_log[0], std::string(4096, 'a') + "... (904 bytes cut)");
  // The text has 4095 + 2 + 1000 = 5097 bytes. A cut at 4096 would split the two-byte character,
  // so it moves back to 4095 and 1002 bytes go.
  EXPECT_EQ(host.error_log[1], std::string(4095, 'b') + "... (1002 bytes cut)");
  EXPECT_EQ(printed, host.error_log[0] + "\n" + host.error_log[1] + "\n");
}

// A report is compared with the one just before it. The second boom is counted but neither printed
// nor logged, while the boom after bang is new again: 4 reported, 3 printed.
TEST_F(ScriptTest, ReportErrorCountsARepeatWithoutPrintingIt) {
  ::testing::internal::CaptureStderr();
  host.report_error("boom");
  host.report_error("boom");
  host.report_error("bang");
  host.report_error("boom");
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "boom\nbang\nboom\n");
  EXPECT_EQ(host.reported_errors, 4u);
  EXPECT_EQ(host.printed_errors, 3u);
  EXPECT_EQ(host.error_log, (std::vector<std::string>{"boom", "bang", "boom"}));
}

TEST_F(ScriptTest, ReportErrorKeepsRingsOf30And4096) {
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 4100; ++i) host.report_error("e" + std::to_string(i));
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(host.recent_errors.size(), 30u);
  EXPECT_EQ(host.recent_errors.front(), "e4070");
  EXPECT_EQ(host.recent_errors.back(), "e4099");
  ASSERT_EQ(host.error_log.size(), 4096u);
  // error_log keeps the earliest 4096 entries, so e4096 to e4099 are not in it. recent_errors
  // drops its oldest instead and ends up with e4070 to e4099.
  EXPECT_EQ(host.error_log.back(), "e4095");
  EXPECT_EQ(host.printed_errors, 4100u);
}

TEST_F(ScriptTest, ReportErrorAddsTheHint) {
  ::testing::internal::CaptureStderr();
  host.report_error("[string \"scripts/game.luau\"]:3: unknown variable raycst");
  ::testing::internal::GetCapturedStderr();
  // The hint follows the unchanged message, so the script name and line stay at the front.
  EXPECT_EQ(host.error_log.at(0),
            "[string \"scripts/game.luau\"]:3: unknown variable raycst (did you mean raycast? the api command lists "
            "every script function, method and property)");
}

}  // namespace
}  // namespace hv::play
