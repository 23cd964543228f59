// The VM's allocator and its memory limit.

#include <dlfcn.h>
#include <unwind.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "luau/core/state.h"

namespace hv::luau {
namespace {

// True when machine code made by the trace compiler is among the callers of
// this function. That code lives in memory of its own, outside every loaded
// program and library, which is how it is told apart; the walk runs only
// when an allocation is about to pass the limit.
bool called_from_compiled_code() {
  struct Walk {
    int frames_left = 64;
    bool compiled = false;
  } walk;
  _Unwind_Backtrace(
      [](_Unwind_Context* ctx, void* arg) -> _Unwind_Reason_Code {
        auto* w = static_cast<Walk*>(arg);
        uintptr_t ip = _Unwind_GetIP(ctx);
        if (ip == 0 || --w->frames_left == 0) return _URC_END_OF_STACK;
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(ip - 1), &info) == 0) {
          w->compiled = true;
          return _URC_END_OF_STACK;
        }
        return _URC_NO_REASON;
      },
      &walk);
  return walk.compiled;
}

// Every call but a small block taken from or given back to its list (see
// allocate), kept out of line so that those two stay a few instructions.
[[gnu::noinline]] void* allocate_rest(VmState* s, void* ptr, size_t osize, size_t nsize) {
  constexpr size_t kSmall = SmallBlocks::kLargest;
  size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    if (ptr) {
      if (old <= kSmall) s->small.give(ptr, old);
      else s->large.give(ptr, old);
    }
    s->used -= old;
    return nullptr;
  }
  if (nsize > old && s->limit_on && s->used - old + nsize > s->limit) {
    if (!called_from_compiled_code()) return nullptr;
    s->oom_pending = true;
    force_checkpoint(*s);
  }
  bool small_old = old <= kSmall, small_new = nsize <= kSmall;
  void* p = nullptr;
  bool fresh = false;  // a large block grew into memory new from the system
  if (!ptr) {
    p = small_new ? s->small.take(nsize) : s->large.take(nsize);
    if (!p && !small_new) p = std::malloc(nsize);
  } else if (small_old && small_new && SmallBlocks::same_class(old, nsize)) {
    p = ptr;
  } else {
    void* kept = !small_new && nsize > old ? s->large.take(nsize) : nullptr;
    if (!small_old && !small_new && nsize <= old) {
      p = std::realloc(ptr, nsize);  // shrinks in place
    } else {
      // Growing goes through a copy even where the system allocator could
      // grow in place: the block given up is kept for the next table that
      // grows through its size.
      fresh = !kept && !small_new;
      p = kept ? kept : small_new ? s->small.take(nsize) : std::malloc(nsize);
      if (p) {
        std::memcpy(p, ptr, std::min(old, nsize));
        if (small_old) s->small.give(ptr, old);
        else s->large.give(ptr, old);
      }
    }
  }
  if (!p) return nullptr;
  s->used = s->used - old + nsize;
  // Table growth owes the collector steps (see kGcDebtStep): in full where
  // it took new memory from the system, a quarter where a kept block served.
  if (ptr && !small_new && nsize > old) s->gc_debt += fresh ? nsize - old : (nsize - old) / 4;
  // Close to the limit the collector may not run soon enough by itself: the
  // next checkpoint collects.
  if (s->used > s->gc_mark && s->counter > 0) force_checkpoint(*s);
  return p;
}

}  // namespace

// Counts and limits the VM's memory. Small blocks come from the VM's own
// store (see SmallBlocks); larger ones from the system allocator, with the
// VM's freed ones kept for reuse up to a bound (see LargeBlocks).
//
// An allocation beyond the limit fails, and the runtime raises its memory
// error, except when compiled script code asked for it: the runtime's
// out-of-memory path then finds the current frame through a record that
// compiled code does not keep up to date (it still names a frame that has
// returned, whose slots hold other values by then) and crashes. There the
// allocation goes through and the script fails at its next checkpoint
// instead, which is never far: loops and calls pass one, and long strings
// and copies charge the counter as they go.
void* allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* s = static_cast<VmState*>(ud);
  constexpr size_t kSmall = SmallBlocks::kLargest;
  // The two calls that dominate, a new small block and a freed one, first
  // (compiled loops make and the collector frees vectors and short
  // strings by the million).
  if (!ptr) {
    if (nsize - 1 < kSmall && !(s->limit_on && s->used + nsize > s->limit)) {
      if (void* p = s->small.take_listed(nsize)) {
        s->used += nsize;
        if (s->used > s->gc_mark && s->counter > 0) force_checkpoint(*s);
        return p;
      }
    }
  } else if (nsize == 0 && osize <= kSmall) {
    s->small.give(ptr, osize);
    s->used -= osize;
    return nullptr;
  }
  return allocate_rest(s, ptr, osize, nsize);
}

// How much freed large-block memory a VM keeps: an eighth of its limit, at
// most 64 MiB.
std::size_t kept_large_bytes(std::size_t limit) { return std::min<std::size_t>(limit / 8, 64u << 20); }

void check_room(lua_State* L, std::size_t bytes) {
  VmState& s = state_of(L);
  if (!s.limit_on || (bytes <= s.limit && s.used <= s.limit - bytes)) return;
  raise_memory_error(L);
}

void raise_memory_error(lua_State* L) {
  VmState& s = state_of(L);
  // Asking the runtime for one byte more than the limit leaves makes it
  // raise its own out-of-memory error, which is what scripts and the host
  // expect to see.
  std::size_t over = s.limit - std::min(s.used, s.limit) + 1;
  if (s.limit_on && over < 0x7fff0000) lua_newuserdata(L, over);
  lua_pushliteral(L, "not enough memory");
  lua_error(L);
  std::abort();  // not reached: lua_error does not return
}

}  // namespace hv::luau
