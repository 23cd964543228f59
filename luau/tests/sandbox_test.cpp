// The budget and the memory limit: runaway scripts are stopped, and the VM
// stays usable afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "luau/vm/vm.h"

namespace hv::luau {
namespace {

struct Budget {
  uint64_t checkpoints = 0;
  uint64_t limit = 2'000'000;
  int calls = 0;
};

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VmOptions o;
    o.memory_limit = 32u * 1024 * 1024;
    o.interrupt_interval = 256;
    auto v = Vm::create(o);
    ASSERT_TRUE(v);
    vm.emplace(std::move(*v));
    vm->set_interrupt([this](uint32_t n) -> hv::Status {
      ++budget.calls;
      budget.checkpoints += n;
      if (budget.checkpoints > budget.limit) return hv::fail("too many operations");
      return {};
    });
  }

  VmResult<std::vector<Value>> run(const std::string& source) {
    budget.checkpoints = 0;
    auto fn = vm->load("runaway.luau", source);
    if (!fn) return std::unexpected(fn.error());
    return vm->call(*fn);
  }

  // `hog` fails with the memory error and leaves the VM within its limit.
  void expect_out_of_memory(const char* hog) {
    auto r = run(hog);
    ASSERT_FALSE(r) << hog;
    EXPECT_EQ(r.error().kind, VmError::Kind::Memory) << hog << ": " << r.error().text();
    EXPECT_EQ(r.error().text(), "not enough memory");
    EXPECT_LE(vm->memory_used(), 32u * 1024 * 1024);
  }

  // The VM still runs a script that needs memory after `hog`.
  void expect_usable_after(const char* hog) {
    auto ok = run("local t = {} for i = 1, 10000 do t[i] = tostring(i) end return #t");
    ASSERT_TRUE(ok) << hog << " left the VM unusable: " << ok.error().text();
    EXPECT_EQ((*ok)[0].as_number(), 10000);
  }

  std::optional<Vm> vm;
  Budget budget;
};

TEST_F(SandboxTest, EndlessCodeIsStopped) {
  const char* cases[] = {
      "while true do end",
      "repeat until false",
      "for i = 1, math.huge do end",
      "local x = 0\nwhile true do\n  x += 1\nend",
      "for _ in function() return 1 end do end",
      "local t = setmetatable({}, {__iter = function() return function() return 1 end end}) for _ in t do end",
      "local function spin() while true do end end\nlocal co = coroutine.wrap(spin)\nco()",
      "local function f() end\nwhile true do f() end",
      "local t = {} t.__index = function(_, k) return k end local p = setmetatable({}, t) while true do local _ = p.x end",
      "local s = 0 for i = 1, 1e12 do s += i end",
      "while true do local ok = pcall(function() while true do end end) end",
  };
  for (const char* source : cases) {
    auto start = std::chrono::steady_clock::now();
    auto r = run(source);
    ASSERT_FALSE(r) << source;
    EXPECT_NE(r.error().text().find("too many operations"), std::string::npos) << source << "\n" << r.error().text();
    EXPECT_NE(r.error().text().find("[string \"runaway.luau\"]:"), std::string::npos) << r.error().text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << source;
    // The next call runs normally.
    auto ok = run("return 1 + 1");
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ((*ok)[0].as_number(), 2);
  }
}

TEST_F(SandboxTest, InterruptErrorPointsAtTheLoop) {
  auto r = run("local a = 1\n\nwhile true do\n  a = a + 1\nend");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("[string \"runaway.luau\"]:4: too many operations") ||
              r.error().text().starts_with("[string \"runaway.luau\"]:3: too many operations"))
      << r.error().text();
}

TEST_F(SandboxTest, RecursionWithoutEndFails) {
  auto r = run("local function f() return f() + 1 end\nf()");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("stack overflow"), std::string::npos) << r.error().text();
  auto r2 = run("local function g() g() end\ng()");
  ASSERT_FALSE(r2);
  EXPECT_NE(r2.error().text().find("stack overflow"), std::string::npos) << r2.error().text();
  ASSERT_TRUE(run("return 1"));
}

TEST_F(SandboxTest, CallbackCountsCheckpoints) {
  budget.limit = UINT64_MAX;
  // One checkpoint per iteration and per function entry; the callback sees
  // them in batches of the interval. The loops run long enough to be
  // compiled, which reaches the callback from inside compiled code, also
  // from the entries of functions called as metamethods.
  struct Case {
    const char* source;
    uint64_t checkpoints;
  };
  const Case cases[] = {
      {"for i = 1, 100000 do end", 100000},
      {"local function f() end for i = 1, 100000 do f() end", 200000},
      {"local V = {} V.__add = function(a) return a end local v = setmetatable({}, V)\n"
       "for i = 1, 100000 do local _ = v + v end",
       200000},
      {"local n = 0 for i = 1, 1000 do for j = 1, 100 do n += j end end return n", 101000},
  };
  for (const Case& c : cases) {
    budget.calls = 0;
    ASSERT_TRUE(run(c.source)) << c.source;
    EXPECT_GE(budget.checkpoints, c.checkpoints - 256) << c.source;
    EXPECT_LE(budget.checkpoints, c.checkpoints + 512) << c.source;
    EXPECT_GE(budget.calls, int(c.checkpoints / 256) - 10) << c.source;
  }
}

TEST_F(SandboxTest, RequestedInterruptComesAtTheNextCheckpoint) {
  budget.limit = UINT64_MAX;
  bool stop = false;
  vm->set_interrupt([&](uint32_t) -> hv::Status {
    if (stop) return hv::fail("stopped now");
    return {};
  });
  auto fn = vm->new_function("arm", [&](Call&) -> VmResult<int> {
    stop = true;
    vm->request_interrupt();
    return 0;
  });
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("arm"), *fn));
  auto r = run("arm()\nfor i = 1, 3 do end\nreturn 'not reached'");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("stopped now"), std::string::npos) << r.error().text();
}

TEST_F(SandboxTest, AllocationBeyondTheLimitFailsAndTheVmRecovers) {
  budget.limit = UINT64_MAX;
  const char* hogs[] = {
      "local s = string.rep('x', 64 * 1024 * 1024)",
      "local t = {} for i = 1, 1e9 do t[i] = i end",
      "local parts = {} while true do parts[#parts + 1] = string.rep('y', 4096) .. #parts end",
      "local b = buffer.create(100 * 1024 * 1024)",
      "local t = table.create(50000000, true)",
  };
  for (const char* hog : hogs) {
    expect_out_of_memory(hog);
    expect_usable_after(hog);
  }
}

// Compiled script code that runs into the limit. Failing the allocation
// there made the runtime look up the current frame in a record that
// compiled code leaves stale (it named the frame of the last native call,
// returned by then, whose slots held a string) and crash; with each hog run
// a few times in one VM that happened on every run.
TEST_F(SandboxTest, CompiledCodeRunningIntoTheLimitFailsCleanly) {
  budget.limit = UINT64_MAX;
  const char* hogs[] = {
      // string.rep's wrapper calls the interrupt function from a nested frame
      "local parts = {} while true do parts[#parts + 1] = string.rep('y', 4096) .. #parts end",
      // the last native call came from a function that has returned
      "local function f(x) return string.format('%s', x) end\n"
      "local parts, s = {}, string.rep('z', 3000)\n"
      "while true do f(1) parts[#parts + 1] = s .. #parts end",
      "local parts, s = {}, string.rep('z', 100) while true do parts[#parts + 1] = { s .. #parts } end",
  };
  for (const char* hog : hogs) {
    for (int round = 0; round < 4; ++round) expect_out_of_memory(hog);
    expect_usable_after(hog);
  }
  // A script that catches the error inside goes on.
  auto caught = run(
      "local parts = {}\n"
      "local ok, e = pcall(function() while true do parts[#parts + 1] = string.rep('y', 4096) .. #parts end end)\n"
      "parts = nil\n"
      "return ok, e");
  ASSERT_TRUE(caught) << caught.error().text();
  EXPECT_FALSE((*caught)[0].as_bool());
  EXPECT_EQ((*caught)[1].as_string(), "not enough memory");
}

// Near the memory limit the allocator asks for an early checkpoint. Compiled
// code keeps its own copy of the counter and stores over that request; the
// count handed to the callback then wrapped around to about four billion,
// and the script's whole budget was gone at once.
TEST_F(SandboxTest, CheckpointCountsStayTrueWhenMemoryRunsHigh) {
  uint32_t largest = 0;
  vm->set_interrupt([&](uint32_t n) -> hv::Status {
    largest = std::max(largest, n);
    budget.checkpoints += n;
    if (budget.checkpoints > budget.limit) return hv::fail("too many operations");
    return {};
  });
  auto r = run("local s, t = string.rep('x', 3000), {}\n"
               "for i = 1, 300000 do t[i % 3000 + 1] = s .. i end\n"
               "return #t");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_LE(largest, 4096u);
  EXPECT_GE(budget.checkpoints, 299000u);
}

TEST_F(SandboxTest, ScriptsSeeMemoryErrorsThroughPcall) {
  budget.limit = UINT64_MAX;
  auto r = run("local ok, e = pcall(string.rep, 'x', 64 * 1024 * 1024) return ok, e");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_FALSE((*r)[0].as_bool());
  EXPECT_EQ((*r)[1].as_string(), "not enough memory");
}

// The host's own table reads, writes and texts run a script's metamethods:
// one that runs out of memory fails that call with the memory error, and
// the VM goes on.
TEST_F(SandboxTest, HostTableOperationsBeyondTheLimitFailCleanly) {
  budget.limit = UINT64_MAX;
  auto made = run(
      "local function hog() local s = 'x' while true do s = s .. s end end "
      "return setmetatable({}, {__index = hog, __newindex = hog, __tostring = hog})");
  ASSERT_TRUE(made) << made.error().text();
  const Value t = (*made)[0];
  const struct {
    const char* what;
    std::function<std::optional<VmError>()> op;
  } cases[] = {
      {"get", [&]() -> std::optional<VmError> {
         auto r = vm->get(t, Value::string("k"));
         if (r) return std::nullopt;
         return r.error();
       }},
      {"set", [&]() -> std::optional<VmError> {
         auto r = vm->set(t, Value::string("k"), Value::number(1));
         if (r) return std::nullopt;
         return r.error();
       }},
      {"to_string", [&]() -> std::optional<VmError> {
         auto r = vm->to_string(t);
         if (r) return std::nullopt;
         return r.error();
       }},
  };
  for (const auto& c : cases) {
    const std::optional<VmError> failed = c.op();
    ASSERT_TRUE(failed) << c.what;
    EXPECT_EQ(failed->kind, VmError::Kind::Memory) << c.what << ": " << failed->text();
    expect_usable_after(c.what);
  }
}

TEST_F(SandboxTest, NativeResultsBeyondTheLimitFailCleanly) {
  budget.limit = UINT64_MAX;
  auto fn = vm->new_function("huge", [](Call& c) -> VmResult<int> {
    std::string big(48u * 1024 * 1024, 'h');
    c.push_string(big);
    return 1;
  });
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("huge"), *fn));
  auto r = run("local s = huge() return #s");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, VmError::Kind::Memory) << r.error().text();
  ASSERT_TRUE(run("return 1"));
}

// A function that only fills a table makes nothing the runtime paces its
// collector by: the tables of earlier calls stayed uncollected for dozens
// of calls, until the memory limit came near.
TEST_F(SandboxTest, TablesFilledCallAfterCallAreCollected) {
  budget.limit = UINT64_MAX;
  auto made = run("return function() local t = {} for i = 1, 200000 do t[i] = true end return #t end");
  ASSERT_TRUE(made && !made->empty());
  Value fill = (*made)[0];
  std::size_t most = 0;
  for (int i = 0; i < 40; ++i) {
    auto r = vm->call(fill);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)[0].as_number(), 200000);
    most = std::max(most, vm->memory_used());
  }
  // One such table takes 2 MiB.
  EXPECT_LT(most, 12u << 20);
}

TEST_F(SandboxTest, GarbageDoesNotExhaustTheLimit) {
  budget.limit = UINT64_MAX;
  // Far more than the limit in total, little of it live at any time.
  auto r = run("local n = 0 for i = 1, 2000 do local s = string.rep('z', 100000) .. i n += #s end return n");
  ASSERT_TRUE(r) << r.error().text();
}

// Library calls whose work grows with their arguments charge it to the
// budget, so that a loop of them, or one call of the pattern matcher, is
// stopped like any endless loop rather than running for hours between two
// checkpoints.
TEST_F(SandboxTest, LibraryWorkCountsTowardsTheBudget) {
  budget.limit = 200'000;
  const char* cases[] = {
      "return string.find(string.rep('a', 40), string.rep('.-', 12) .. 'b')",
      "return string.match(string.rep('a', 40), string.rep('a*', 12) .. 'b')",
      "return string.gsub(string.rep('a', 40), string.rep('.-', 12) .. 'b', '')",
      "for _ in string.gmatch(string.rep('a', 40), string.rep('a-', 12) .. 'b') do end",
      "return string.find(string.rep('a', 1e5), '(a*)%1b')",
      "return string.find(string.rep('a', 1e4), '[' .. string.rep('b', 1e5) .. 'a]*c')",
      "local s = string.rep('x', 1e6) while true do local _ = s:upper() end",
      "local s = string.rep('x', 1e6) while true do local _ = s:sub(2) end",
      "local s = string.rep('a', 1e6) while true do local _ = s:find('b', 1, true) end",
      "local s = string.rep('a', 1e6) while true do local _ = string.format('%s', s) end",
      "local s = string.rep('a,', 1e5) while true do local _ = s:split(',') end",
      "local s = string.rep('x', 1e6) while true do local _ = utf8.len(s) end",
      "while true do local _ = string.rep('x', 1e6) end",
      "local s, t = string.rep('x', 1e6), {} while true do t[1] = s .. 'y' end",
      "local t = table.create(100000, 1) while true do table.insert(t, 1, 2) table.remove(t, 1) end",
      "local t = table.create(200000, 1) while true do table.sort(t) end",
      "local t = table.create(100000, 1) while true do table.move(t, 1, 100000, 2) end",
      "local t = table.create(100000, 1) while true do table.move(t, 1, 2^31 - 2, 2, {}) end",
      "local t = table.create(100000, 'abc') while true do local _ = table.concat(t) end",
      "local t = table.create(100000, 1) while true do local _ = table.clone(t) end",
      "local t = table.create(100000, 1) while true do local _ = table.find(t, 2) end",
      "local b = buffer.create(1e6) while true do buffer.fill(b, 0, 1) end",
  };
  for (const char* source : cases) {
    auto start = std::chrono::steady_clock::now();
    auto r = run(source);
    ASSERT_FALSE(r) << source;
    EXPECT_NE(r.error().text().find("[string \"runaway.luau\"]:1: too many operations"), std::string::npos)
        << source << "\n" << r.error().text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << source;
    ASSERT_TRUE(run("return ('ab'):find('b')")) << source;
  }
}

// A call on a small table costs work in proportion to the table, not to
// the range of indices it names: one call must not use up a script's
// budget, nor run for minutes in the runtime's own loops between two
// checkpoints.
TEST_F(SandboxTest, WideRangesOnSmallTablesCostLittle) {
  budget.limit = 1'000'000;
  const char* cases[] = {
      "table.move({}, 1, 2^31 - 2, 2, {})",
      "local a = {} table.move({1, 2, 3, 4, 5}, -100000000, 100000000, -100000000, a) assert(a[5] == 5)",
      "local t = {1, 2, 3, 4, 5} table.move(t, 1, 2^31 - 10, 3) assert(t[7] == 5 and t[8] == nil)",
      "local t = {1, 2, 3} table.insert(t, -10^9, 'v') assert(t[1] == 1 and t[-10^9] == 'v')",
      "local t = {1, 2, 3} table.insert(t, '-1000000000', 'v') assert(t[1] == 1 and t[-10^9] == 'v')",
      "local t = {1, 2, 3} table.remove(t, -10^9) assert(#t == 3)",
      "local t = {1, 2, 3} table.remove(t, '-1000000000') assert(#t == 3)",
      // NaN and positions beyond 32 bits name -2^31, as in Luau: nothing to
      // shift, copy or walk.
      "local t = {1, 2, 3} table.insert(t, 0/0, 'v') assert(#t == 3 and t[-2^31] == 'v')",
      "local t = {1, 2, 3} table.insert(t, 2^40, 'v') assert(#t == 3 and t[-2^31] == 'v')",
      "local r = table.move({1, 2}, 1, 2, 0/0, {}) assert(r[-2^31 + 1] == 2)",
      "assert(table.concat({1, 2}, ',', 1, 0/0) == '' and table.concat({1, 2}, ',', 1, 1e300) == '')",
      "assert(string.rep('ab', 1e300) == '' and string.rep('ab', 2^31) == '')",
      "local s = string.rep('x', 1e5) assert(#s:sub(-1e300) == 1e5 and #s:sub(0/0, -1) == 1e5)",
  };
  for (const char* source : cases) {
    auto r = run(source);
    ASSERT_TRUE(r) << source << "\n" << r.error().text();
    EXPECT_LT(budget.checkpoints, 1000u) << source;
  }
}

// Results that library functions build outside the runtime's allocator
// still count against the memory limit: the same big string written many
// times must not take the process past it.
TEST_F(SandboxTest, TextBuiltByLibraryFunctionsStaysWithinTheLimit) {
  budget.limit = UINT64_MAX;
  vm->set_print([](std::string_view) {});
  const char* hogs[] = {
      "local s = string.rep('x', 4e6) print(s, s, s, s, s, s, s, s, s, s)",
      "local s = string.rep('x', 4e6) return string.format(string.rep('%s', 10), s, s, s, s, s, s, s, s, s, s)",
      "local s = string.rep('x', 4e6) return table.concat({s, s, s, s, s, s, s, s, s, s})",
      "local s = string.rep('x', 4e6) return table.concat({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, s)",
      "return string.pack('c40000000', '')",
      "local s = string.rep('x', 4e6) return string.gsub(s, 'x', '0123456789')",
  };
  for (const char* hog : hogs) {
    auto r = run(hog);
    ASSERT_FALSE(r) << hog;
    EXPECT_EQ(r.error().kind, VmError::Kind::Memory) << hog << ": " << r.error().text();
    EXPECT_LE(vm->memory_used(), 32u * 1024 * 1024);
    ASSERT_TRUE(run("return 1")) << hog;
  }
}

// An error object's __tostring is script code like any other: it runs under
// the memory limit when the failed call's error is turned into text.
TEST_F(SandboxTest, ErrorObjectTextIsMadeUnderTheLimit) {
  budget.limit = UINT64_MAX;
  auto r = run("error(setmetatable({}, {__tostring = function() return string.rep('x', 40e6) end}))");
  ASSERT_FALSE(r);
  EXPECT_LT(r.error().text().size(), 1000u);
  EXPECT_EQ(r.error().text(), "(error object is a table value)");
  ASSERT_TRUE(run("return 1"));
}

// Recursion that passes through native frames (a __tostring called by
// string.format, gsub's replacement function, a coroutine resuming another,
// a host function calling back into the script) ends with an error before
// it overflows the thread's stack.
TEST_F(SandboxTest, RecursionThroughNativeFramesIsBounded) {
  budget.limit = UINT64_MAX;
  auto back = vm->new_function("call_back", [this](Call& c) -> VmResult<int> {
    auto r = vm->call(c.arg(1));
    if (!r) return std::unexpected(r.error());
    return 0;
  });
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("call_back"), *back));
  const char* cases[] = {
      "local function h() return string.format('%s', setmetatable({}, {__tostring = h})) end return h()",
      "local function h() return tostring(setmetatable({}, {__tostring = h})) end return h()",
      "local function f() return string.gsub('a', 'a', f) end return f()",
      "local t = setmetatable({}, {__index = function(t, k) return (string.gsub('a', 'a', t)) end}) return t.x",
      "local function co() return coroutine.wrap(co)() end return co()",
      "local function r() call_back(r) end return r()",
  };
  for (const char* source : cases) {
    auto r = run(source);
    ASSERT_FALSE(r) << source;
    EXPECT_NE(r.error().text().find("stack overflow"), std::string::npos) << source << "\n" << r.error().text();
    ASSERT_TRUE(run("return 1")) << source;
  }
  // Resumes that catch the error themselves unwind normally.
  auto nested = run("local depth = 0 local function co() depth += 1 coroutine.resume(coroutine.create(co)) end "
                    "co() return depth");
  ASSERT_TRUE(nested) << nested.error().text();
  EXPECT_EQ((*nested)[0].as_number(), 201);
}

// A script cannot install a finalizer: one that failed while the host was
// allocating outside any protected call used to take the process down.
TEST_F(SandboxTest, ProxyFinalizersNeverRun) {
  budget.limit = UINT64_MAX;
  int ran = 0;
  auto fn = vm->new_function("ran", [&](Call&) -> VmResult<int> {
    ++ran;
    return 0;
  });
  ASSERT_TRUE(vm->raw_set(vm->globals(), Value::string("ran"), *fn));
  ASSERT_TRUE(run("for i = 1, 200 do\n"
                  "  local p = newproxy(true)\n"
                  "  getmetatable(p).__gc = function() ran() error('boom') end\n"
                  "  rawset(getmetatable(newproxy(true)), '__gc', function() ran() end)\n"
                  "end"));
  for (int i = 0; i < 20000; ++i) vm->new_table(4, 4);
  vm->collect_garbage();
  EXPECT_EQ(ran, 0);
  ASSERT_TRUE(run("return 1"));
}

}  // namespace
}  // namespace hv::luau
