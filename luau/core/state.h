#pragma once
// What the VM keeps beside the lua_State, and the machinery on it that the
// library and the facade share: memory, checkpoints, native nesting.
// Internal to the layer: it includes the runtime's C headers.

#include <lua.hpp>

#include <cstddef>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "luau/core/error.h"
#include "luau/core/interrupt.h"
#include "luau/core/large_blocks.h"
#include "luau/core/small_blocks.h"
#include "luau/core/value.h"
#include "luau/front/translate.h"

namespace hv::luau {

class Vm;

namespace detail {
// Every userdata block of the layer starts with this header.
struct UserdataHeader {
  uint32_t tag;
  uint32_t magic;
  void (*destroy)(void*);
};
inline constexpr std::size_t kUserdataHeader = 16;
}  // namespace detail

inline constexpr int kLuaTypeCdata = 10;  // LuaJIT's type code of FFI values
inline constexpr uint32_t kUserdataMagic = 0x48564c55;  // marks our userdata blocks
inline constexpr uint32_t kNativeMagic = 0x48564e46;   // marks native function boxes
inline constexpr int kErrorTag = 0x7fff0001;            // tag of error values

struct PatternCache;  // runtime/lib_pattern.cpp

struct UserdataInfo {
  std::string name;
  int metatable_ref = LUA_NOREF;
  // Inline types (Vm::define_inline_userdata): the C type id of their
  // values and their constructor; -1 and none for userdata blocks.
  int ctype_id = -1;
  int ctor_ref = LUA_NOREF;
  // Values kept by key while scripts hold them (Call::push_kept_userdata):
  // a table with weak values, made on first use.
  int kept_ref = LUA_NOREF;
};

struct VmState {
  lua_State* L = nullptr;
  Vm* owner = nullptr;  // the Vm currently owning this state (moves update it)

  // The stores of small blocks and of freed large ones; they outlive the
  // lua_State (see ~VmState).
  SmallBlocks small;
  LargeBlocks large;

  // Memory accounting; the limit applies only while script code can run.
  std::size_t used = 0;
  std::size_t limit = 0;
  bool limit_on = false;
  std::size_t gc_mark = 0;  // above this, the next checkpoint collects
  std::size_t gc_debt = 0;  // growth into new memory the collector has not yet stepped for
  // An allocation passed the limit where failing it was not safe (see
  // allocate in vm.cpp): the running script fails with the memory error at
  // its next checkpoint, or its call fails when it returns first.
  bool oom_pending = false;
  // A loop that allocates nothing (compiled code often allocates nothing)
  // gives the collector no steps, so weak tables would never clear: once a
  // script has made a weak table, the interrupt steps the collector while
  // memory is not growing (see interrupt_poll).
  bool weak_tables = false;
  std::size_t idle_used = 0;   // memory at the last step, or the least since
  uint32_t idle_count = 0;     // checkpoints passed since
  bool idle_step = false;

  // Checkpoint counter shared with the generated code. It counts down from
  // `counter_start`; `carried` holds checkpoints passed before an early
  // reset, so the interrupt function learns how many passed in all.
  int32_t counter = 0;
  int32_t counter_start = 0;
  uint32_t carried = 0;
  // The counter as it was when a forced checkpoint last set it (see
  // force_checkpoint).
  int32_t forced_from = 0;
  uint32_t interval = 1024;
  InterruptFn interrupt;
  // The callback's failure, until the interrupt raises it in the script.
  bool interrupt_failed = false;
  std::string interrupt_failure;

  std::function<void(std::string_view)> print;

  // Native functions of the layer that are running and call back into
  // script code (see NativeDepth).
  int native_depth = 0;

  // Registry references.
  int helpers_ref = LUA_NOREF;   // the chunk helpers, in kChunkHelpers order
  int frozen_ref = LUA_NOREF;    // frozen table -> {c = contents, mt = metatable}
  int newvec_ref = LUA_NOREF;    // vector constructor
  int lookup_ref = LUA_NOREF;    // makes global lookup functions
  int bufmt_ref = LUA_NOREF;     // metatable of buffers
  int errmt_ref = LUA_NOREF;     // metatable of error values
  int hostmts_ref = LUA_NOREF;   // set of host userdata metatables
  int native_mt_ref = LUA_NOREF;     // metatable of native function boxes
  int native_maker_ref = LUA_NOREF;  // makes the script function of a box
  int names_ref = LUA_NOREF;     // built-in function -> its name (weak keys)
  int failures_ref = LUA_NOREF;  // failed coroutine -> its recorded frames (weak keys)
  int inline_ref = LUA_NOREF;    // the runtime's {define, vector_id} for inline types

  // Where a value of the FFI keeps its C type id: this many bytes before
  // the value's data (found when the VM is made, see cdata_type_id).
  int cdata_id_offset = 0;
  bool has_inline_types = false;

  // Patterns compiled lately (string.find, match, gmatch, gsub).
  std::shared_ptr<PatternCache> patterns;

  // Function names and arities by chunk name, for debug.info.
  std::unordered_map<std::string, std::vector<FunctionInfo>> chunks;

  std::unordered_map<std::type_index, std::shared_ptr<void>> records;
  std::vector<UserdataInfo> userdata_types;

  ~VmState();
};

// How deeply native functions that call back into script code (__tostring
// from tostring or string.format, gsub's replacement function, the host's
// natives) may nest. Each level holds a native stack frame, and the runtime
// bounds only its own stack: nesting without this limit would overflow the
// thread's stack first.
inline constexpr int kMaxNativeDepth = 200;

// Counts one level of that nesting while alive; raises "C stack overflow"
// beyond the limit. Errors unwind through it.
class NativeDepth {
 public:
  explicit NativeDepth(lua_State* L);
  ~NativeDepth();
  NativeDepth(const NativeDepth&) = delete;
  NativeDepth& operator=(const NativeDepth&) = delete;

 private:
  int* depth_;
};

// What a forced checkpoint sets the counter to: far below any value the
// counter reaches by counting down.
inline constexpr int32_t kForcedCounter = INT32_MIN / 2;

// Checkpoints passed since the counter was last set. Compiled code may
// hold the counter in a register while a forced checkpoint sets it, and go
// on storing its own values: a value above kForcedCounter then counts on
// from where the counter was, and those checkpoints are counted too.
inline uint32_t checkpoints_since_set(const VmState& s) {
  const int32_t from =
      s.counter_start == kForcedCounter && s.counter > kForcedCounter ? s.forced_from : s.counter_start;
  return from > s.counter ? uint32_t(int64_t(from) - int64_t(s.counter)) : 0;
}

// Makes the next checkpoint call the interrupt function; the checkpoints
// passed so far are carried over to it.
inline void force_checkpoint(VmState& s) {
  s.carried += checkpoints_since_set(s);
  s.forced_from = s.counter;
  s.counter = s.counter_start = kForcedCounter;
}

// The state of a lua_State made by this layer.
VmState& state_of(lua_State* L);

// While alive, allocations may exceed the memory limit: used where the
// layer itself allocates outside protected calls, where a failure could
// not be reported.
class LimitOff {
 public:
  explicit LimitOff(VmState& s) : s_(s), was_(s.limit_on) { s.limit_on = false; }
  ~LimitOff() { s_.limit_on = was_; }
  LimitOff(const LimitOff&) = delete;
  LimitOff& operator=(const LimitOff&) = delete;

 private:
  VmState& s_;
  bool was_;
};

// Rates of `charge`: one checkpoint stands for about this much library work
// (a loop iteration of script code takes about as long).
inline constexpr double kCopiedBytesPerCheckpoint = 1024;  // bytes copied or filled in bulk
inline constexpr double kScannedBytesPerCheckpoint = 64;   // bytes examined one at a time
inline constexpr double kElementsPerCheckpoint = 16;       // table elements or pieces made

// Charges `units` checkpoints for work a native library function does in
// one call (copying, scanning, matching), so that the budget sees it; runs
// the interrupt function when the counter runs out, which may raise.
void charge(lua_State* L, double units);
// Raises the out-of-memory error when a native library function's result,
// built outside the runtime's allocator, would pass the memory limit at
// `bytes`.
void check_room(lua_State* L, std::size_t bytes);
// Raises the runtime's own out-of-memory error ("not enough memory"). Only
// from native functions, where the runtime's frame records are current.
[[noreturn]] void raise_memory_error(lua_State* L);

// The allocator of a VM's lua_State (`ud` is its VmState): counts memory
// against the limit (see memory.cpp).
void* allocate(void* ud, void* ptr, size_t osize, size_t nsize);
// How much freed large-block memory a VM with this limit keeps.
std::size_t kept_large_bytes(std::size_t limit);

// The two halves of an interrupt (see interrupt.cpp): the first runs the
// host's callback and tells whether the second, which may collect and
// raise, must run too.
int32_t interrupt_poll(VmState* s) noexcept;
int interrupt_follow(lua_State* L);

}  // namespace hv::luau
