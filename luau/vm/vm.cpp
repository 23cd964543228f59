#include "luau/vm/vm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "luau/core/state.h"
#include "luau/front/translate.h"
#include "luau/runtime/library.h"
#include "luau/runtime/runtime_lua.h"
#include "luau/text/number_text.h"

namespace hv::luau {
namespace {

int panic(lua_State* L) {
  const char* m = lua_tostring(L, -1);
  std::fprintf(stderr, "luau: unprotected error: %s\n", m ? m : "?");
  std::abort();
}

// Appends the call stack to a plain error message.
int error_handler(lua_State* L) {
  if (lua_type(L, 1) == LUA_TSTRING) {
    std::string trace = stack_text(L, 1);
    lua_pushliteral(L, "\nstack traceback:\n");
    lua_pushlstring(L, trace.data(), trace.size());
    lua_concat(L, 3);
  }
  return 1;
}

// Around a protected call from the host: whether the script code it ran let
// an allocation through beyond the limit with no checkpoint after it (see
// allocate), in which case the call fails with the memory error all the
// same. A mark left by an enclosing call stays that call's.
class PendingOom {
 public:
  explicit PendingOom(VmState& s) : s_(s), outer_(s.oom_pending) { s.oom_pending = false; }
  ~PendingOom() { s_.oom_pending = outer_; }
  PendingOom(const PendingOom&) = delete;
  PendingOom& operator=(const PendingOom&) = delete;
  bool happened() const { return s_.oom_pending; }

 private:
  VmState& s_;
  bool outer_;
};

VmError error_from(lua_State* L, int status) {
  if (status == LUA_ERRMEM) return VmError::memory();
  if (const VmError* e = error_value_at(L, -1)) return *e;
  // The call-stack handler fails only when the stack itself ran out.
  if (status == LUA_ERRERR) return VmError::runtime("stack overflow");
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t len;
    const char* s = lua_tolstring(L, -1, &len);
    std::string m(s, len);
    if (status == LUA_ERRSYNTAX) return VmError::syntax(std::move(m));
    if (m == "not enough memory") return VmError::memory();
    return VmError::runtime(std::move(m));
  }
  // Error objects that are not strings read as their text. A __tostring
  // is script code: it runs under the memory limit like any script code.
  lua_pushcfunction(L, [](lua_State* L2) -> int {
    push_text(L2, 1);
    return 1;
  });
  lua_pushvalue(L, -2);
  VmState& s = state_of(L);
  bool was = s.limit_on;
  s.limit_on = true;
  PendingOom oom(s);
  int converted = lua_pcall(L, 1, 1, 0);
  s.limit_on = was;
  if (converted == 0 && !oom.happened() && lua_type(L, -1) == LUA_TSTRING) {
    std::string m = lua_tostring(L, -1);
    lua_pop(L, 1);
    return VmError::runtime(std::move(m));
  }
  lua_pop(L, 1);
  return VmError::runtime(std::string("(error object is a ") + kind_name(kind_at(L, -1)).data() + " value)");
}

// ---- native functions ---------------------------------------------------------

struct NativeBox {
  Native fn;
  std::string name;
};

// Every native is a script function (box) -> function(...) return
// trampoline(box, ...) end, made by this chunk around the one trampoline.
// Compiled loops are specialised on the functions they call: natives made
// one per use (a method read from an object) would each start the loop's
// compiled code anew if each were a C function of its own, while these
// share one prototype and one C function. The tail call leaves no frame of
// its own in call stacks.
constexpr const char* kNativeMaker =
    "local trampoline = ... "
    "return function(box) return function(...) return trampoline(box, ...) end end";

// (box, arguments...): runs the box's native with the arguments.
int trampoline(lua_State* L) {
  auto* h = static_cast<detail::UserdataHeader*>(lua_touserdata(L, 1));
  if (!h || lua_objlen(L, 1) < detail::kUserdataHeader + sizeof(NativeBox) || h->magic != kNativeMagic)
    return luaL_error(L, "native function expected");
  auto* box = reinterpret_cast<NativeBox*>(reinterpret_cast<char*>(h) + detail::kUserdataHeader);
  lua_remove(L, 1);  // the native sees the script's arguments only
  VmState& s = state_of(L);
  int results = 0;
  bool failed = false;
  {
    NativeDepth depth(L);
    Call call(s.owner, L);
    VmResult<int> r;
    try {
      r = box->fn(call);
    } catch (const std::exception& e) {
      // Only C++ exceptions: the runtime's own errors unwind through here
      // as foreign exceptions and must pass.
      r = std::unexpected(VmError::runtime(e.what()));
    }
    if (r) {
      results = *r;
    } else {
      std::string stack = stack_text(L, 1);
      push_error_value(L, VmError::host_function(std::move(r.error()), std::move(stack)));
      failed = true;
    }
  }
  if (failed) return lua_error(L);
  return results;
}

// ---- protected table operations -------------------------------------------------

int op_get(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}
int op_set(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}
int op_tostring(lua_State* L) {
  push_text(L, 1);
  return 1;
}

// Leaves the contents table of a frozen table at `idx` on the stack and
// returns true; returns false (nothing pushed) for other values.
bool push_contents(lua_State* L, int idx) {
  VmState& s = state_of(L);
  if (lua_type(L, idx) != LUA_TTABLE) return false;
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.frozen_ref);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_getfield(L, -1, "c");
  lua_replace(L, -3);
  lua_pop(L, 1);
  return true;
}

std::string api_type_at(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) {
    double d = lua_tonumber(L, idx);
    bool whole = std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
                 !(d == 0 && std::signbit(d));
    return whole ? "integer" : "number";
  }
  Kind k = kind_at(L, idx);
  if (k == Kind::Userdata) return "userdata";
  return std::string(kind_name(k));
}

std::string typeof_at(lua_State* L, int idx) {
  Kind k = kind_at(L, idx);
  if (int tag = inline_tag_at(L, idx); tag >= 0) return state_of(L).userdata_types[size_t(tag)].name;
  if (k == Kind::Userdata && luaL_getmetafield(L, idx, "__type")) {
    std::string n = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "userdata";
    lua_pop(L, 1);
    return n;
  }
  return std::string(kind_name(k));
}

bool valid_utf8(std::string_view s, size_t* bad) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = (unsigned char)s[i];
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0 || i + size_t(n) >= s.size() + (n == 0 ? 1 : 0)) {
      if (n != 0) {
        *bad = i;
        return false;
      }
    }
    for (int k = 1; k <= n; ++k) {
      if (i + size_t(k) >= s.size() || ((unsigned char)s[i + size_t(k)] & 0xC0) != 0x80) {
        *bad = i;
        return false;
      }
    }
    i += size_t(n) + 1;
  }
  return true;
}

}  // namespace

// ---- Vm ---------------------------------------------------------------------------

namespace {
// A value of the FFI keeps its C type id in its header, just before its
// data; where exactly depends on how the runtime was built. The runtime's
// vector (whose id it reports) shows which of the two layouts this is.
bool find_cdata_id_offset(lua_State* L, VmState& s) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.inline_ref);
  lua_getfield(L, -1, "vector_id");
  const int id = int(lua_tointeger(L, -1));
  lua_pop(L, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.newvec_ref);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  lua_call(L, 3, 1);
  bool found = false;
  for (int offset : {6, 2}) {
    s.cdata_id_offset = offset;
    if (cdata_type_id(L, -1) == id) {
      found = true;
      break;
    }
  }
  lua_pop(L, 1);
  return found;
}
}  // namespace

Vm::Vm(std::shared_ptr<VmState> state) : state_(std::move(state)) { state_->owner = this; }
Vm::Vm(Vm&& o) noexcept : state_(std::move(o.state_)) {
  if (state_) state_->owner = this;
}
Vm& Vm::operator=(Vm&& o) noexcept {
  state_ = std::move(o.state_);
  if (state_) state_->owner = this;
  return *this;
}
Vm::~Vm() = default;

VmResult<Vm> Vm::create(VmOptions options) {
  auto s = std::make_shared<VmState>();
  s->limit = options.memory_limit;
  s->gc_mark = s->limit / 4 * 3;
  s->large.set_capacity(kept_large_bytes(s->limit));
  s->interval = options.interrupt_interval ? options.interrupt_interval : 1;
  s->counter = s->counter_start = int32_t(s->interval) - 1;
  lua_State* L = lua_newstate(allocate, s.get());
  if (!L) return std::unexpected(VmError::memory());
  s->L = L;
  lua_atpanic(L, panic);

  auto open = [&](lua_CFunction f, const char* name) {
    lua_pushcfunction(L, f);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
  };
  open(luaopen_base, "");
  lua_pop(L, 1);
  struct Lib {
    lua_CFunction f;
    const char* name;
  };
  for (Lib lib : {Lib{luaopen_package, "package"}, Lib{luaopen_table, "table"}, Lib{luaopen_string, "string"},
                  Lib{luaopen_math, "math"}, Lib{luaopen_debug, "debug"}}) {
    open(lib.f, lib.name);
    lua_pop(L, 1);
  }
  open(luaopen_jit, "jit");  // turns the trace compiler on
  lua_pop(L, 1);
  open(luaopen_bit, "bit");
  int bit = lua_gettop(L);
  open(luaopen_ffi, "ffi");
  int ffi = lua_gettop(L);

  push_c_library(L);
  int clib = lua_gettop(L);
  lua_newtable(L);  // host userdata metatables, weak keys
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s->errmt_ref);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  s->hostmts_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  int hostmts = lua_gettop(L);

  if (luaL_loadbuffer(L, kRuntimeLua, std::strlen(kRuntimeLua), "=[C]") != 0) {
    std::string m = lua_tostring(L, -1);
    return std::unexpected(VmError::runtime("runtime library: " + m));
  }
  lua_pushvalue(L, clib);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, ffi);
  lua_pushvalue(L, bit);
  lua_getglobal(L, "require");
  lua_getglobal(L, "debug");
  lua_pushlightuserdata(L, &s->counter);
  lua_pushcfunction(L, interrupt_follow);
  lua_rawgeti(L, LUA_REGISTRYINDEX, s->bufmt_ref);
  lua_pushvalue(L, hostmts);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&interrupt_poll));
  lua_pushlightuserdata(L, s.get());
  if (lua_pcall(L, 12, 6, 0) != 0) {
    std::string m = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    return std::unexpected(VmError::runtime("runtime library: " + m));
  }
  s->inline_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  s->names_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  s->lookup_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  s->newvec_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  s->frozen_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  s->helpers_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_settop(L, 0);
  if (!find_cdata_id_offset(L, *s)) return std::unexpected(VmError::runtime("runtime library: unknown FFI value layout"));

  // Natives: one metatable for their boxes (runs the destructor, hidden
  // from scripts) and the maker of their script functions.
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, userdata_gc);
  lua_setfield(L, -2, "__gc");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  s->native_mt_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  if (luaL_loadbuffer(L, kNativeMaker, std::strlen(kNativeMaker), "=[C]") != 0) {
    std::string m = lua_tostring(L, -1);
    return std::unexpected(VmError::runtime("runtime library: " + m));
  }
  lua_newtable(L);  // nothing global is read; scripts changing it change nothing
  lua_setfenv(L, -2);
  lua_pushcfunction(L, trampoline);
  lua_call(L, 1, 1);
  s->native_maker_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  // Scripts make much short-lived garbage (strings above all), and a cycle
  // costs about a cache miss for every object it marks or sweeps: a cycle
  // starts only when the heap has grown to five times what the last one
  // kept (string-heavy work ran twice as fast as at three times), with
  // larger steps than the runtime's defaults. Near the memory limit the
  // interrupt collects in full regardless (see gc_mark).
  lua_gc(L, LUA_GCSETPAUSE, 500);
  lua_gc(L, LUA_GCSETSTEPMUL, 300);
  lua_gc(L, LUA_GCCOLLECT, 0);
  s->limit_on = true;
  return Vm(std::move(s));
}

void Vm::push(const Value& v) { push_onto(state_->L, v); }

// Onto `L`, the VM's main thread or one of its coroutines: a native run
// inside a coroutine gives its values to that coroutine's stack.
void Vm::push_onto(lua_State* L, const Value& v) {
  switch (v.kind()) {
    case Kind::Nil: lua_pushnil(L); return;
    case Kind::Boolean: lua_pushboolean(L, v.as_bool()); return;
    case Kind::LightUserdata: lua_pushlightuserdata(L, v.as_light()); return;
    case Kind::Number: lua_pushnumber(L, v.as_number()); return;
    case Kind::String: lua_pushlstring(L, v.as_string().data(), v.as_string().size()); return;
    case Kind::Vector: {
      Vec3 x = v.as_vector();
      lua_rawgeti(L, LUA_REGISTRYINDEX, state_->newvec_ref);
      lua_pushnumber(L, x.x);
      lua_pushnumber(L, x.y);
      lua_pushnumber(L, x.z);
      lua_call(L, 3, 1);
      return;
    }
    default:
      if (v.cell() && v.cell()->vm.lock() == state_) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, v.cell()->ref);
      } else {
        lua_pushnil(L);
      }
      return;
  }
}

Value Vm::value_at(int index) { return value_on(state_->L, index); }

Value Vm::value_on(lua_State* L, int index) {
  Kind k = kind_at(L, index);
  switch (k) {
    case Kind::Nil: return Value();
    case Kind::Boolean: return Value::boolean(lua_toboolean(L, index));
    case Kind::LightUserdata: return Value::light(lua_touserdata(L, index));
    case Kind::Number: return Value::number(lua_tonumber(L, index));
    case Kind::String: {
      size_t len;
      const char* s = lua_tolstring(L, index, &len);
      return Value::string(std::string_view(s, len));
    }
    case Kind::Vector: {
      const float* f = static_cast<const float*>(lua_topointer(L, index));
      return Value::vector(Vec3{f[0], f[1], f[2]});
    }
    default: {
      lua_pushvalue(L, index);
      auto cell = std::make_shared<RefCell>();
      cell->vm = state_;
      cell->ref = luaL_ref(L, LUA_REGISTRYINDEX);
      return Value::held(k, std::move(cell));
    }
  }
}

namespace {
// The one path from Luau source to a loaded chunk: translates `source` and
// compiles the result, leaving the compiled chunk on the stack. The
// runtime's own limits (upvalues, nesting) show only when it compiles; its
// errors are syntax errors like the translator's.
VmResult<std::vector<FunctionInfo>> translate_and_compile(lua_State* L, const std::string& name,
                                                          std::string_view source) {
  auto tr = translate(source);
  if (!tr) {
    return std::unexpected(
        VmError::syntax(chunk_label(name) + ":" + std::to_string(tr.error().line) + ": " + tr.error().message));
  }
  int top = lua_gettop(L);
  int st = luaL_loadbuffer(L, tr->lua.data(), tr->lua.size(), name.c_str());
  if (st != 0) {
    VmError e = error_from(L, st);
    lua_settop(L, top);
    if (e.kind == VmError::Kind::Runtime) e.kind = VmError::Kind::Syntax;
    return std::unexpected(std::move(e));
  }
  return std::move(tr->functions);
}
}  // namespace

VmResult<void> Vm::check(std::string_view name, std::string_view source) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  auto compiled = translate_and_compile(L, std::string(name), source);
  lua_settop(L, top);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return {};
}

VmResult<Value> Vm::load(std::string_view name, std::string_view source, const Value& env) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  std::string chunkname(name);
  auto compiled = translate_and_compile(L, chunkname, source);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  if (!env.is_nil()) {
    if (env.kind() != Kind::Table) {
      lua_settop(L, top);
      return std::unexpected(VmError::conversion(std::string(kind_name(env.kind())), "table", "environment"));
    }
    push(env);
    lua_setfenv(L, -2);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->helpers_ref);
  int helpers = lua_gettop(L);
  lua_checkstack(L, kChunkHelperCount + 2);
  for (int i = 1; i <= kChunkHelperCount; ++i) lua_rawgeti(L, helpers, i);
  lua_remove(L, helpers);
  int st = lua_pcall(L, kChunkHelperCount, 1, 0);
  if (st != 0) {
    VmError e = error_from(L, st);
    lua_settop(L, top);
    return std::unexpected(std::move(e));
  }
  state_->chunks[chunkname] = std::move(*compiled);
  Value fn = value_at(-1);
  lua_settop(L, top);
  return fn;
}

VmResult<std::vector<Value>> Vm::call(const Value& fn, std::span<const Value> args) {
  lua_State* L = state_->L;
  int top = lua_gettop(L);
  {
    LimitOff off(*state_);
    lua_checkstack(L, int(args.size()) + 4);
    lua_pushcfunction(L, error_handler);
    push(fn);
    for (const Value& a : args) push(a);
  }
  bool was = state_->limit_on;
  state_->limit_on = true;
  PendingOom oom(*state_);
  int st = lua_pcall(L, int(args.size()), LUA_MULTRET, top + 1);
  state_->limit_on = was;
  LimitOff off(*state_);
  if (st == 0 && oom.happened()) {
    lua_settop(L, top);
    collect_garbage();
    return std::unexpected(VmError::memory());
  }
  if (st != 0) {
    VmError e = error_from(L, st);
    lua_settop(L, top);
    // What the failed call allocated is garbage now; free it so that the
    // next call has the memory it needs.
    if (e.kind == VmError::Kind::Memory) collect_garbage();
    return std::unexpected(std::move(e));
  }
  std::vector<Value> out;
  int n = lua_gettop(L) - (top + 1);
  out.reserve(size_t(n));
  for (int i = top + 2; i <= lua_gettop(L); ++i) out.push_back(value_at(i));
  lua_settop(L, top);
  return out;
}

Value Vm::globals() {
  LimitOff off(*state_);
  lua_pushvalue(state_->L, LUA_GLOBALSINDEX);
  Value v = value_at(-1);
  lua_pop(state_->L, 1);
  return v;
}

Value Vm::new_table(int array, int hash) {
  LimitOff off(*state_);
  lua_createtable(state_->L, array, hash);
  Value v = value_at(-1);
  lua_pop(state_->L, 1);
  return v;
}

VmResult<Value> Vm::new_function(std::string name, Native fn) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->native_maker_ref);
  void* mem = lua_newuserdata(L, detail::kUserdataHeader + sizeof(NativeBox));
  auto* h = static_cast<detail::UserdataHeader*>(mem);
  h->tag = 0;
  h->magic = kNativeMagic;
  h->destroy = nullptr;
  new (static_cast<char*>(mem) + detail::kUserdataHeader) NativeBox{std::move(fn), std::move(name)};
  h->destroy = [](void* p) { static_cast<NativeBox*>(p)->~NativeBox(); };
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->native_mt_ref);
  lua_setmetatable(L, -2);
  lua_call(L, 1, 1);
  Value v = value_at(-1);
  lua_settop(L, top);
  return v;
}

VmResult<Value> Vm::new_global_lookup(const Value& table, Native on_missing) {
  if (table.kind() != Kind::Table)
    return std::unexpected(VmError::conversion(std::string(kind_name(table.kind())), "table"));
  auto miss = new_function("lookup", std::move(on_missing));
  if (!miss) return miss;
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->lookup_ref);
  push(table);
  push(*miss);
  lua_call(L, 2, 1);
  Value fn = value_at(-1);
  lua_settop(L, top);
  return fn;
}

Value Vm::new_buffer(std::string_view bytes) {
  // Made directly: the `buffer` global is the scripts' to change.
  lua_State* L = state_->L;
  LimitOff off(*state_);
  if (!push_buffer(L, bytes)) return Value();
  Value result = value_at(-1);
  lua_pop(L, 1);
  return result;
}

std::optional<std::string_view> Vm::buffer_bytes(const Value& v) {
  if (v.kind() != Kind::Buffer) return std::nullopt;
  lua_State* L = state_->L;
  push(v);
  size_t len = 0;
  unsigned char* d = buffer_data(L, -1, &len);
  lua_pop(L, 1);
  if (!d) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(d), len);
}

namespace {
// Runs `op`, one of the table operations above, on `args` in a protected
// call. It may run metamethods, which are script code and run under the
// memory limit. On success its `results` values are left on the stack;
// on failure the stack is back at `top`.
VmResult<void> run_protected(Vm& vm, lua_CFunction op, std::initializer_list<std::reference_wrapper<const Value>> args,
                             int results, int top) {
  VmState& s = vm.state();
  lua_State* L = s.L;
  {
    LimitOff off(s);
    lua_pushcfunction(L, op);
    for (const Value& a : args) vm.push(a);
  }
  PendingOom oom(s);
  const int st = lua_pcall(L, int(args.size()), results, 0);
  if (st == 0 && !oom.happened()) return {};
  LimitOff off(s);
  VmError e = st == 0 ? VmError::memory() : error_from(L, st);
  lua_settop(L, top);
  // What the failed operation allocated is garbage now: freed, so that the
  // next call has the memory it needs.
  if (e.kind == VmError::Kind::Memory) vm.collect_garbage();
  return std::unexpected(std::move(e));
}
}  // namespace

VmResult<Value> Vm::get(const Value& table, const Value& key) {
  const int top = lua_gettop(state_->L);
  if (VmResult<void> done = run_protected(*this, op_get, {table, key}, 1, top); !done)
    return std::unexpected(std::move(done.error()));
  LimitOff off(*state_);
  Value v = value_at(-1);
  lua_settop(state_->L, top);
  return v;
}

namespace {
// Keys nothing can be stored under, as in Luau.
VmResult<void> check_table_key(const Value& key) {
  if (key.is_nil()) return vm_fail("table index is nil");
  if (key.kind() == Kind::Number && std::isnan(key.as_number())) return vm_fail("table index is NaN");
  if (key.kind() == Kind::Vector) {
    Vec3 v = key.as_vector();
    if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) return vm_fail("table index contains NaN");
  }
  return {};
}
}  // namespace

VmResult<void> Vm::set(const Value& table, const Value& key, const Value& value) {
  if (key.kind() == Kind::Vector)
    if (VmResult<void> checked = check_table_key(key); !checked) return checked;
  const int top = lua_gettop(state_->L);
  if (VmResult<void> done = run_protected(*this, op_set, {table, key, value}, 0, top); !done) return done;
  lua_settop(state_->L, top);
  return {};
}

Value Vm::raw_get(const Value& table, const Value& key) {
  if (table.kind() != Kind::Table) return Value();
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  push(table);
  push_contents(L, -1);
  if (key.is_nil() || (key.kind() == Kind::Number && std::isnan(key.as_number()))) {
    lua_settop(L, top);
    return Value();
  }
  push(key);
  lua_rawget(L, -2);
  Value v = value_at(-1);
  lua_settop(L, top);
  return v;
}

VmResult<void> Vm::raw_set(const Value& table, const Value& key, const Value& value) {
  if (table.kind() != Kind::Table)
    return std::unexpected(VmError::conversion(std::string(kind_name(table.kind())), "table"));
  if (VmResult<void> checked = check_table_key(key); !checked) return checked;
  if (is_frozen(table)) return vm_fail("attempt to modify a readonly table");
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  push(table);
  push(key);
  push(value);
  lua_rawset(L, -3);
  lua_settop(L, top);
  return {};
}

std::size_t Vm::raw_len(const Value& table) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  push(table);
  push_contents(L, -1);
  std::size_t n = lua_objlen(L, -1);
  lua_settop(L, top);
  return n;
}

std::optional<std::pair<Value, Value>> Vm::next(const Value& table, const Value& key) {
  if (table.kind() != Kind::Table) return std::nullopt;
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  push(table);
  push_contents(L, -1);
  int base = lua_gettop(L);
  // lua_next raises for a key that is not in the table: run it protected.
  lua_pushcfunction(L, [](lua_State* L2) -> int {
    if (lua_next(L2, 1)) return 2;
    return 0;
  });
  lua_pushvalue(L, base);
  push(key);
  if (lua_pcall(L, 2, LUA_MULTRET, 0) != 0 || lua_gettop(L) - base < 2) {
    lua_settop(L, top);
    return std::nullopt;
  }
  std::pair<Value, Value> kv{value_at(-2), value_at(-1)};
  lua_settop(L, top);
  return kv;
}

bool Vm::raw_equal(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Nil: return true;
    case Kind::Boolean: return a.as_bool() == b.as_bool();
    case Kind::Number: return a.as_number() == b.as_number();
    case Kind::String: return a.as_string() == b.as_string();
    case Kind::Vector: return a.as_vector() == b.as_vector();
    case Kind::LightUserdata: return a.as_light() == b.as_light();
    default: return identity(a) == identity(b);
  }
}

bool Vm::is_frozen(const Value& table) {
  if (table.kind() != Kind::Table) return false;
  lua_State* L = state_->L;
  int top = lua_gettop(L);
  push(table);
  bool f = push_contents(L, -1);
  lua_settop(L, top);
  return f;
}

VmResult<void> Vm::set_metatable(const Value& table, const Value& metatable) {
  if (table.kind() != Kind::Table)
    return std::unexpected(VmError::conversion(std::string(kind_name(table.kind())), "table"));
  if (!metatable.is_nil() && metatable.kind() != Kind::Table)
    return std::unexpected(VmError::conversion(std::string(kind_name(metatable.kind())), "table"));
  if (is_frozen(table)) return vm_fail("attempt to modify a readonly table");
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  push(table);
  push(metatable);
  lua_setmetatable(L, -2);
  lua_settop(L, top);
  return {};
}

Value Vm::get_metatable(const Value& v) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  push(v);
  Value r;
  if (lua_getmetatable(L, -1)) r = value_at(-1);
  lua_settop(L, top);
  return r;
}

void Vm::set_number_metatable(const Value& metatable) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int top = lua_gettop(L);
  lua_pushnumber(L, 0);
  push(metatable);
  lua_setmetatable(L, -2);
  lua_settop(L, top);
}

VmResult<std::string> Vm::to_string(const Value& v) {
  lua_State* L = state_->L;
  const int top = lua_gettop(L);
  if (VmResult<void> done = run_protected(*this, op_tostring, {v}, 1, top); !done)
    return std::unexpected(std::move(done.error()));
  size_t len;
  const char* s = lua_tolstring(L, -1, &len);
  std::string out(s, len);
  lua_settop(L, top);
  return out;
}

std::string Vm::type_name(const Value& v) {
  lua_State* L = state_->L;
  int top = lua_gettop(L);
  push(v);
  std::string n = typeof_at(L, -1);
  lua_settop(L, top);
  return n;
}

std::string Vm::api_type_name(const Value& v) {
  lua_State* L = state_->L;
  int top = lua_gettop(L);
  push(v);
  std::string n = api_type_at(L, -1);
  lua_settop(L, top);
  return n;
}

const void* Vm::identity(const Value& v) {
  lua_State* L = state_->L;
  int top = lua_gettop(L);
  push(v);
  const void* p = lua_topointer(L, -1);
  lua_settop(L, top);
  return p;
}

void Vm::set_record_raw(std::type_index type, std::shared_ptr<void> r) { state_->records[type] = std::move(r); }

void* Vm::record_raw(std::type_index type) {
  auto it = state_->records.find(type);
  return it == state_->records.end() ? nullptr : it->second.get();
}

std::shared_ptr<void> Vm::take_record_raw(std::type_index type) {
  auto it = state_->records.find(type);
  if (it == state_->records.end()) return nullptr;
  auto r = std::move(it->second);
  state_->records.erase(it);
  return r;
}

int Vm::define_userdata_raw(std::string name, std::vector<std::pair<std::string, Native>> metamethods) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  int tag = int(state_->userdata_types.size());
  lua_createtable(L, 0, int(metamethods.size()) + 2);
  int mt = lua_gettop(L);
  for (auto& [event, fn] : metamethods) {
    auto f = new_function(event, std::move(fn));
    if (f) {
      push(*f);
      lua_setfield(L, mt, event.c_str());
    }
  }
  lua_pushlstring(L, name.data(), name.size());
  lua_setfield(L, mt, "__type");
  lua_pushcfunction(L, userdata_gc);
  lua_setfield(L, mt, "__gc");
  // Scripts neither see nor change the metatable: a script that reached
  // "__gc" could end a live object early, and one that replaced it or
  // "__index" would change every object of the type.
  lua_pushboolean(L, 0);
  lua_setfield(L, mt, "__metatable");
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->hostmts_ref);
  lua_pushvalue(L, mt);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  UserdataInfo info;
  info.name = std::move(name);
  info.metatable_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  state_->userdata_types.push_back(std::move(info));
  return tag;
}

Value Vm::userdata_metatable(int tag) {
  if (tag < 0 || tag >= int(state_->userdata_types.size())) return Value();
  LimitOff off(*state_);
  lua_rawgeti(state_->L, LUA_REGISTRYINDEX, state_->userdata_types[size_t(tag)].metatable_ref);
  Value v = value_at(-1);
  lua_pop(state_->L, 1);
  return v;
}

namespace {
// A new block of a userdata type on L's stack, with its header and
// metatable and no destructor yet; its payload.
void* push_userdata_block(lua_State* L, const VmState& s, int tag, std::size_t size) {
  void* mem = lua_newuserdata(L, detail::kUserdataHeader + size);
  auto* h = static_cast<detail::UserdataHeader*>(mem);
  h->tag = uint32_t(tag);
  h->magic = kUserdataMagic;
  h->destroy = nullptr;
  lua_rawgeti(L, LUA_REGISTRYINDEX, s.userdata_types[size_t(tag)].metatable_ref);
  lua_setmetatable(L, -2);
  return static_cast<char*>(mem) + detail::kUserdataHeader;
}
}  // namespace

VmResult<Value> Vm::new_userdata_raw(int tag, std::size_t size, void** payload) {
  if (tag < 0 || tag >= int(state_->userdata_types.size())) return vm_fail("unknown userdata type");
  lua_State* L = state_->L;
  LimitOff off(*state_);
  if (const UserdataInfo& info = state_->userdata_types[size_t(tag)]; info.ctype_id >= 0) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, info.ctor_ref);
    lua_call(L, 0, 1);
    *payload = const_cast<void*>(lua_topointer(L, -1));
    Value v = value_at(-1);
    lua_pop(L, 1);
    return v;
  }
  *payload = push_userdata_block(L, *state_, tag, size);
  Value v = value_at(-1);
  lua_pop(L, 1);
  return v;
}

bool Vm::userdata_inline(int tag) const {
  return tag >= 0 && tag < int(state_->userdata_types.size()) && state_->userdata_types[size_t(tag)].ctype_id >= 0;
}

VmResult<std::pair<int, Value>> Vm::define_inline_userdata_raw(std::string name, std::string_view fields,
                                                               std::size_t size, std::string_view builder,
                                                               std::vector<std::pair<std::string, Native>> natives) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  const int top = lua_gettop(L);
  auto failed = [&](std::string why) {
    lua_settop(L, top);
    return std::unexpected(VmError::runtime(name + ": " + why));
  };
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->inline_ref);
  lua_getfield(L, -1, "define");
  lua_pushlstring(L, name.data(), name.size());
  lua_pushlstring(L, fields.data(), fields.size());
  // The builder counts as part of the runtime ("=[C]"): its functions are
  // built-ins to scripts, and its frames stay out of script locations.
  if (luaL_loadbuffer(L, builder.data(), builder.size(), "=[C]") != 0) return failed(lua_tostring(L, -1));
  lua_newtable(L);
  lua_setfenv(L, -2);
  lua_createtable(L, 0, int(natives.size()));
  for (auto& [event, fn] : natives) {
    auto f = new_function(event, std::move(fn));
    if (!f) return failed(f.error().text());
    push(*f);
    lua_setfield(L, -2, event.c_str());
  }
  if (lua_pcall(L, 4, 5, 0) != 0) return failed(lua_isstring(L, -1) ? lua_tostring(L, -1) : "error");
  // (id, size, constructor, metatable, extra)
  const int id = int(lua_tointeger(L, -5));
  if (std::size_t(lua_tointeger(L, -4)) != size) return failed("its fields do not match the native type's size");
  UserdataInfo info;
  info.name = std::move(name);
  info.ctype_id = id;
  Value extra = value_at(-1);
  lua_pop(L, 1);
  info.metatable_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  info.ctor_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  const int tag = int(state_->userdata_types.size());
  state_->userdata_types.push_back(std::move(info));
  state_->has_inline_types = true;
  // A value of the new type must show its own id where the layout says.
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_->userdata_types.back().ctor_ref);
  lua_call(L, 0, 1);
  const bool layout_holds = cdata_type_id(L, -1) == id;
  lua_settop(L, top);
  if (!layout_holds) {
    state_->userdata_types.pop_back();
    return std::unexpected(VmError::runtime("unknown FFI value layout"));
  }
  return std::pair{tag, std::move(extra)};
}

void detail::set_block_destructor(void* payload, void (*destroy)(void*)) {
  auto* h = reinterpret_cast<detail::UserdataHeader*>(static_cast<char*>(payload) - detail::kUserdataHeader);
  h->destroy = destroy;
}

namespace {
void* userdata_payload(lua_State* L, int idx, int tag) {
  if (lua_type(L, idx) == kLuaTypeCdata) {
    // One comparison of C type ids, not a search of every type.
    const VmState& s = state_of(L);
    if (tag < 0 || tag >= int(s.userdata_types.size())) return nullptr;
    const int id = s.userdata_types[size_t(tag)].ctype_id;
    return id >= 0 && cdata_type_id(L, idx) == id ? const_cast<void*>(lua_topointer(L, idx)) : nullptr;
  }
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  if (lua_objlen(L, idx) < detail::kUserdataHeader) return nullptr;
  auto* h = static_cast<detail::UserdataHeader*>(lua_touserdata(L, idx));
  if (h->magic != kUserdataMagic || int(h->tag) != tag || !h->destroy) return nullptr;
  return reinterpret_cast<char*>(h) + detail::kUserdataHeader;
}
}  // namespace

void* Vm::userdata_raw(const Value& v, int tag) {
  if (v.kind() != Kind::Userdata) return nullptr;
  lua_State* L = state_->L;
  int top = lua_gettop(L);
  push(v);
  void* p = userdata_payload(L, -1, tag);
  lua_settop(L, top);
  return p;
}

void Vm::set_interrupt(InterruptFn fn) { state_->interrupt = std::move(fn); }
void Vm::request_interrupt() { force_checkpoint(*state_); }
void Vm::set_print(std::function<void(std::string_view)> sink) { state_->print = std::move(sink); }
std::size_t Vm::memory_used() const { return state_->used; }
void Vm::set_memory_limit(std::size_t bytes) {
  state_->limit = bytes;
  state_->gc_mark = bytes / 4 * 3;
  state_->large.set_capacity(kept_large_bytes(bytes));
}
void Vm::collect_garbage() {
  lua_gc(state_->L, LUA_GCCOLLECT, 0);
  state_->gc_mark = std::max(state_->limit / 4 * 3, state_->used + state_->limit / 8);
}

// ---- Call ------------------------------------------------------------------------

int Call::count() const { return lua_gettop(L_); }
Kind Call::kind(int i) const { return kind_at(L_, i); }
std::string Call::type_name(int i) const { return typeof_at(L_, i); }
std::string Call::api_type_name(int i) const { return api_type_at(L_, i); }
Value Call::arg(int i) const { return vm_->value_on(L_, i); }

std::optional<double> Call::number(int i) const {
  if (lua_type(L_, i) != LUA_TNUMBER) return std::nullopt;
  return lua_tonumber(L_, i);
}

std::optional<std::string_view> Call::string(int i) const {
  if (lua_type(L_, i) != LUA_TSTRING) return std::nullopt;
  size_t len;
  const char* s = lua_tolstring(L_, i, &len);
  return std::string_view(s, len);
}

std::optional<Vec3> Call::vector(int i) const {
  if (lua_type(L_, i) != kLuaTypeCdata || inline_tag_at(L_, i) >= 0) return std::nullopt;
  const float* f = static_cast<const float*>(lua_topointer(L_, i));
  return Vec3{f[0], f[1], f[2]};
}

bool Call::boolean(int i) const { return lua_toboolean(L_, i); }

void* Call::userdata_raw(int i, int tag) const { return userdata_payload(L_, i, tag); }

VmResult<std::string> Call::text(int i) const {
  int t = lua_type(L_, i);
  if (t == LUA_TSTRING) {
    size_t len;
    const char* s = lua_tolstring(L_, i, &len);
    std::string_view sv(s, len);
    size_t bad = 0;
    if (!valid_utf8(sv, &bad)) {
      char reason[96];
      std::snprintf(reason, sizeof reason, "invalid utf-8 sequence of 1 bytes from index %zu", bad);
      return std::unexpected(VmError::bad_argument(i, VmError::conversion("string", "String", reason)));
    }
    return std::string(sv);
  }
  if (t == LUA_TNUMBER) return number_text(lua_tonumber(L_, i));
  return std::unexpected(
      VmError::bad_argument(i, VmError::conversion(api_type_at(L_, i), "String", "expected string or number")));
}

void* Call::push_inline_raw(int tag) {
  VmState& s = state_of(L_);
  if (tag < 0 || tag >= int(s.userdata_types.size()) || s.userdata_types[size_t(tag)].ctype_id < 0) return nullptr;
  LimitOff off(s);
  lua_rawgeti(L_, LUA_REGISTRYINDEX, s.userdata_types[size_t(tag)].ctor_ref);
  lua_call(L_, 0, 1);
  return const_cast<void*>(lua_topointer(L_, -1));
}

void* Call::push_block_raw(int tag, std::size_t size) {
  VmState& s = state_of(L_);
  if (tag < 0 || tag >= int(s.userdata_types.size()) || s.userdata_types[size_t(tag)].ctype_id >= 0) return nullptr;
  LimitOff off(s);
  return push_userdata_block(L_, s, tag, size);
}

namespace {
// Keys a double holds exactly.
constexpr uint64_t kKeptKeyLimit = uint64_t{1} << 53;

// Pushes the value of the type `tag` kept for `key` (true), or nothing
// (false).
bool push_kept_value(lua_State* L, int tag, uint64_t key) {
  const VmState& s = state_of(L);
  if (tag < 0 || tag >= int(s.userdata_types.size()) || key >= kKeptKeyLimit) return false;
  const int ref = s.userdata_types[size_t(tag)].kept_ref;
  if (ref == LUA_NOREF) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushnumber(L, double(key));
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_replace(L, -2);
  return true;
}

// Keeps the value on top of the stack under `key` in its type's table.
void keep_top_value(lua_State* L, int tag, uint64_t key) {
  VmState& s = state_of(L);
  if (tag < 0 || tag >= int(s.userdata_types.size()) || key >= kKeptKeyLimit) return;
  LimitOff off(s);
  UserdataInfo& info = s.userdata_types[size_t(tag)];
  if (info.kept_ref == LUA_NOREF) {
    // Weak values: keeping a value never keeps it alive.
    lua_createtable(L, 0, 0);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    info.kept_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, info.kept_ref);
  lua_pushnumber(L, double(key));
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace

bool Call::push_kept_raw(int tag, uint64_t key) { return push_kept_value(L_, tag, key); }

void Call::keep_top_raw(int tag, uint64_t key) { keep_top_value(L_, tag, key); }

std::optional<Value> Vm::kept_raw(int tag, uint64_t key) {
  lua_State* L = state_->L;
  LimitOff off(*state_);
  if (!push_kept_value(L, tag, key)) return std::nullopt;
  Value v = value_at(-1);
  lua_pop(L, 1);
  return v;
}

void Vm::keep_raw(int tag, uint64_t key, const Value& v) {
  push(v);
  keep_top_value(state_->L, tag, key);
  lua_pop(state_->L, 1);
}

void Call::push(const Value& v) { vm_->push_onto(L_, v); }
void Call::push_nil() { lua_pushnil(L_); }
void Call::push_bool(bool b) { lua_pushboolean(L_, b); }
void Call::push_number(double n) { lua_pushnumber(L_, n); }
void Call::push_string(std::string_view s) { lua_pushlstring(L_, s.data(), s.size()); }

void Call::push_record(std::span<const std::string_view> keys) {
  const int n = int(keys.size());
  lua_checkstack(L_, 3);
  lua_createtable(L_, 0, n);
  for (int i = 0; i < n; ++i) {
    // The table is on top, the values below it: value i at -(n + 1) + i.
    if (lua_isnil(L_, -(n + 1) + i)) continue;
    lua_pushlstring(L_, keys[size_t(i)].data(), keys[size_t(i)].size());
    lua_pushvalue(L_, -(n + 2) + i);
    lua_rawset(L_, -3);
  }
  if (n > 0) {
    lua_replace(L_, -(n + 1));
    lua_pop(L_, n - 1);
  }
}

}  // namespace hv::luau
