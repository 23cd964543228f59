/*
 * Checks how a hook is called by script and function name, and what comes back. There are three
 * outcomes: an error, an empty optional when the script defines no such function, or the first
 * returned value, with nil standing for no value. A call also touches records kept in the VM, such
 * as the operation budget and the debugger's location, which the later tests read directly.
 */
#include <gtest/gtest.h>

#include "play/script/call_budget.h"
#include "play/script/host_records.h"
#include "play/tests/script_fixture.h"

namespace hv::play {
namespace {

// A local function, a number, an unknown name and a built-in global are passed over without an
// error. The 0 from count proves that the local update did not run.
TEST_F(ScriptTest, OnlyFunctionsTheScriptDefinedItselfAreCalled) {
  ASSERT_EQ(load("local calls = 0\nlocal function update() calls += 1 end\nstart = 5\n"
                 "function count()\n  return calls\nend\n"),
            "");
  for (const char* fn : {"update", "start", "missing", "print"}) {
    HookResult r = call(fn);
    ASSERT_TRUE(r) << fn;
    EXPECT_FALSE(r->has_value()) << fn << " is not run";
  }
  EXPECT_EQ((*call("count"))->as_number(), 0);
  EXPECT_FALSE(host.has_function(kName, "update"));
  EXPECT_FALSE(host.has_function(kName, "start"));
  EXPECT_TRUE(host.has_function(kName, "count"));
  EXPECT_FALSE(host.has_function("scripts/none.luau", "count"));
}

TEST_F(ScriptTest, AHookGivesItsFirstResult) {
  ASSERT_EQ(load("function two() return 1, 2 end\nfunction none() end\nfunction echo(a, b) return b end\n"), "");
  EXPECT_EQ((*call("two"))->as_number(), 1);
  HookResult none = call("none");
  ASSERT_TRUE(none && none->has_value());
  EXPECT_TRUE((*none)->is_nil());
  EXPECT_EQ((*call("echo", {luau::Value::number(1), luau::Value::string("b")}))->as_string(), "b");
}

TEST_F(ScriptTest, AFailingHookGivesItsErrorWithTheCallStack) {
  ASSERT_EQ(load("function f()\n  error('boom')\nend\n"), "");
  std::string e = error_of("f");
  EXPECT_EQ(first_line(e), "[string \"scripts/t.luau\"]:2: boom");
  EXPECT_NE(e.find("stack traceback"), std::string::npos) << e;
}

TEST_F(ScriptTest, TheBudgetIsResetOnlyWhenTheScriptExists) {
  ASSERT_EQ(load("x = 1"), "");
  CallBudget& b = *host.vm.record<CallBudget>();
  // The 7 is a marker: if it is still there after a call, the budget was not reset.
  b.ops_left = 7;
  EXPECT_FALSE(*call("update", {}, "scripts/none.luau"));
  EXPECT_EQ(b.ops_left, 7u);
  EXPECT_FALSE(*call("update"));  // the script exists, the function does not
  EXPECT_EQ(b.ops_left, kCallOperations);
}

TEST_F(ScriptTest, ThisStaysInTheEnvironment) {
  ASSERT_EQ(load("function update()\n  return this\nend\nfunction later()\n  return this\nend\n"), "");
  auto ent = entity_value(host.vm, 9);
  ASSERT_TRUE(ent);
  HookResult r = run_hook_with_debug(host, kName, "update", *ent, {});
  ASSERT_TRUE(r && r->has_value());
  EXPECT_TRUE(host.vm.raw_equal(**r, *ent));
  // Called by other means, the script still sees the last `this`.
  luau::Value later = host.vm.raw_get(host.find_script(kName)->env, luau::Value::string("later"));
  auto direct = host.vm.call(later);
  ASSERT_TRUE(direct && direct->size() == 1);
  EXPECT_TRUE(host.vm.raw_equal(direct->front(), *ent));
}

TEST_F(ScriptTest, AHookCallSetsTheDebuggerLocation) {
  ASSERT_EQ(load("function update() end"), "");
  DebuggerRecord& d = *host.vm.record<DebuggerRecord>();
  // A leftover frame is planted so that the empty list after the call shows it was cleared.
  d.frames.write()->push_back(DebugFrame{"old", {}, 3, 4});
  ASSERT_TRUE(call("update"));
  EXPECT_EQ(d.location.read()->file, kName);
  EXPECT_EQ(d.location.read()->hook, "update");
  EXPECT_TRUE(d.frames.read()->empty());
}

TEST_F(ScriptTest, ReleasedRecordsLeaveTheVm) {
  // The long loop gives the interrupt occasion to fire once the budget record is gone.
  ASSERT_EQ(load("function f()\n  for i = 1, 100000 do end\n  return 1\nend\n"), "");
  release_host_records(host.vm);
  EXPECT_EQ(host.vm.record<HostRecord>(), nullptr);
  EXPECT_EQ(host.vm.record<CallBudget>(), nullptr);
  EXPECT_EQ(host.vm.record<DebuggerRecord>(), nullptr);
  // Without a budget record the interrupt lets scripts run.
  EXPECT_EQ(error_of("f"), "");
}

}  // namespace
}  // namespace hv::play
