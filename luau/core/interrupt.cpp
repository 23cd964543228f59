// The checkpoint counter's interrupt: the host's callback, the collector
// steps it owes, and the errors it raises in the script.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "luau/core/state.h"

namespace hv::luau {
namespace {

// Pushes "chunk:line: " of the innermost script frame (runtime library
// frames are skipped), or "" when there is none.
void push_script_where(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; level < 100 && lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    if (std::strcmp(ar.what, "C") == 0 || std::strcmp(ar.source, "=[C]") == 0) continue;
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
    break;
  }
  lua_pushliteral(L, "");
}

// The arrays and hash parts of tables grow without the collector taking a
// step: the runtime paces it by the objects it makes, and a loop that only
// fills a table makes none. Left alone, the tables of earlier calls stayed
// uncollected for dozens of calls, and each call grew its own in freshly
// mapped memory. Such growth is owed steps (fewer where a block the VM
// kept serves it, see allocate), which the interrupt takes every this many
// bytes of it.
constexpr std::size_t kGcDebtStep = 1u << 20;

// Without allocation the collector gets no steps, however long a loop runs,
// and weak tables would never clear. Once a script has made one, each run
// of this many checkpoints in which memory grew by less than kIdleGrowth
// takes one step (the runtime's smallest), and a whole cycle takes a few
// million checkpoints for a heap of a megabyte. Scripts without weak
// tables are spared: the rare call out of compiled code that the step
// needs cost recursive code about a third of its speed.
constexpr uint32_t kIdleStepCheckpoints = 1u << 16;
constexpr std::size_t kIdleGrowth = 64u << 10;

}  // namespace

// The first half of an interrupt, which touches no script state: counts the
// checkpoints passed, starts the counter over and runs the host's callback.
// Compiled code calls it directly (as a foreign function, see `interrupt` in
// runtime_lua.cpp), so that reaching the interrupt neither leaves compiled code
// nor stops the trace compiler from compiling the code around it. Returns 1
// when the second half (`interrupt_follow`) must run: the callback failed,
// memory is running short, an allocation went past the limit or tables grew
// enough to owe the collector steps.
int32_t interrupt_poll(VmState* sp) noexcept {
  VmState& s = *sp;
  const uint32_t passed = s.carried + checkpoints_since_set(s);
  s.carried = 0;
  if (!s.weak_tables) {
    // nothing to clear
  } else if (s.used > s.idle_used + kIdleGrowth) {
    s.idle_used = s.used;
    s.idle_count = 0;
  } else {
    s.idle_used = std::min(s.idle_used, s.used);
    s.idle_count += std::min(passed, kIdleStepCheckpoints);
    if (s.idle_count >= kIdleStepCheckpoints) s.idle_step = true;
  }
  s.counter = s.counter_start = int32_t(s.interval) - 1;
  hv::Status st;
  try {
    if (s.interrupt) st = s.interrupt(passed);
  } catch (const std::exception& e) {
    st = hv::fail(e.what());
  } catch (...) {
    st = hv::fail("the interrupt callback failed");
  }
  if (!st) {
    s.interrupt_failure = std::move(st.error().message);
    s.interrupt_failed = true;
    // A budget that has run out fails at every later checkpoint too, so a
    // script that catches the error cannot run on.
    s.counter = s.counter_start = 0;
  }
  return (s.interrupt_failed || s.oom_pending || s.used > s.gc_mark || s.gc_debt >= kGcDebtStep || s.idle_step) ? 1
                                                                                                              : 0;
}

// The second half: collects when memory runs short (or steps the collector
// for grown tables), then raises the callback's error (located at the
// script's line) or the memory error.
int interrupt_follow(lua_State* L) {
  VmState& s = state_of(L);
  if (s.used > s.gc_mark) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    s.gc_mark = std::max(s.limit / 4 * 3, s.used + s.limit / 8);
    s.gc_debt = 0;
  } else if (s.gc_debt >= kGcDebtStep) {
    // The checks an allocation of that size would have passed, one per KiB
    // (the runtime's step size): each takes a step only while the collector
    // is behind, so a collector that is pausing stays paused.
    std::size_t checks = s.gc_debt >> 10;
    s.gc_debt = 0;
    for (std::size_t i = 0; i < checks; ++i) {
      lua_createtable(L, 0, 0);
      lua_pop(L, 1);
    }
  }
  if (s.idle_step) {
    s.idle_step = false;
    s.idle_count = 0;
    s.idle_used = s.used;
    lua_gc(L, LUA_GCSTEP, 0);
  }
  if (s.interrupt_failed) {
    s.interrupt_failed = false;
    std::string message = std::move(s.interrupt_failure);
    s.interrupt_failure.clear();
    push_script_where(L);
    lua_pushlstring(L, message.data(), message.size());
    lua_concat(L, 2);
    return lua_error(L);
  }
  if (s.oom_pending) {
    s.oom_pending = false;
    raise_memory_error(L);
  }
  return 0;
}

void charge(lua_State* L, double units) {
  if (!(units >= 1)) return;
  VmState& s = state_of(L);
  // Bounded so that the counter arithmetic cannot overflow.
  int32_t n = units > double(1 << 24) ? (1 << 24) : int32_t(units);
  s.counter -= n;
  // The whole interrupt, as a checkpoint whose count ran out would run it.
  if (s.counter < 0 && interrupt_poll(&s)) interrupt_follow(L);
}

}  // namespace hv::luau
