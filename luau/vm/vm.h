#pragma once
// The Luau virtual machine as the rest of the program sees it. Scripts are
// Luau; this layer translates them and runs them on LuaJIT with its trace
// compiler on, inside a sandbox that offers Luau's library and nothing of
// the host system. One Vm belongs to one thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "luau/core/error.h"
#include "luau/core/interrupt.h"
#include "luau/core/value.h"
#include "platform/core/result.h"

struct lua_State;

namespace hv::luau {

class Vm;
class Call;

namespace detail {
// Gives a userdata block its destructor once its value is made, so that a
// block whose construction failed is never destroyed.
void set_block_destructor(void* payload, void (*destroy)(void*));
}  // namespace detail

// A native function: reads its arguments from `call`, pushes its results
// and returns how many it pushed, or fails. A failure reaches the script as
// a host-function error carrying the cause and the call stack.
using Native = std::function<VmResult<int>(Call& call)>;

struct VmOptions {
  // Script code that would pass this fails with "not enough memory". An
  // allocation made by compiled code may go a little beyond it first: that
  // code cannot take a failed allocation, and fails at its next checkpoint.
  std::size_t memory_limit = 512u * 1024 * 1024;
  uint32_t interrupt_interval = 1024;
};

// A userdata type: a native object of type T owned by the script's garbage
// collector, with its own metatable. `tag` tells types apart.
template <class T>
struct UserdataType {
  int tag = -1;
};

// The arguments and results of one native call, a view of the VM stack.
class Call {
 public:
  int count() const;
  Kind kind(int i) const;
  // The type name scripts see (`typeof`).
  std::string type_name(int i) const;
  // The type name of the script API's messages: "integer" for a whole
  // number in the signed 64-bit range (negative zero excepted), "number"
  // for any other number, otherwise the kind's name.
  std::string api_type_name(int i) const;

  Value arg(int i) const;
  std::optional<double> number(int i) const;            // numbers only
  std::optional<std::string_view> string(int i) const;  // strings only
  std::optional<Vec3> vector(int i) const;              // vectors only
  bool boolean(int i) const;                            // truthiness
  template <class T>
  T* userdata(int i, const UserdataType<T>& type) const {
    return static_cast<T*>(userdata_raw(i, type.tag));
  }
  void* userdata_raw(int i, int tag) const;

  // The text conversion of arguments: a string (which must be UTF-8) or a
  // number in its Luau text. Anything else fails with the bad-argument error
  // "bad argument #i: error converting Lua <type> to String (expected string
  // or number)".
  VmResult<std::string> text(int i) const;

  void push(const Value& v);
  void push_nil();
  void push_bool(bool b);
  void push_number(double n);
  void push_string(std::string_view s);
  // Takes the keys.size() values on top of the stack (the first key's
  // deepest) into a new table under those keys and pushes the table in
  // their place; a nil value leaves its key out. Making a result table so
  // holds no registry reference for it or its values.
  void push_record(std::span<const std::string_view> keys);
  // Pushes a new value of a userdata type holding `value`, made on the
  // stack: no registry reference is taken on the way, which keeps natives
  // that return such values (entities, vectors) cheap.
  template <class T>
  VmResult<void> push_userdata(const UserdataType<T>& type, const T& value);
  // Pushes the value of the type kept for `key` while scripts still hold
  // it, else a new one holding `value`, kept from then on: a value that
  // only names something (an entity) is made once while it lives instead
  // of at every call that returns it. Keys from 2^53 up are not kept.
  template <class T>
  VmResult<void> push_kept_userdata(const UserdataType<T>& type, uint64_t key, const T& value) {
    if (push_kept_raw(type.tag, key)) return {};
    if (auto pushed = push_userdata(type, value); !pushed) return pushed;
    keep_top_raw(type.tag, key);
    return {};
  }

  Vm& vm() const { return *vm_; }
  lua_State* lua() const { return L_; }

  // Made by the VM for each native call.
  Call(Vm* vm, lua_State* L) : vm_(vm), L_(L) {}

 private:
  // Pushes a new value of the inline type `tag` and returns its data;
  // null (nothing pushed) for other types.
  void* push_inline_raw(int tag);
  // Pushes a new userdata block of the type `tag` with room for `size`
  // bytes, no destructor yet, and returns its payload; null (nothing
  // pushed) for an inline or unknown type.
  void* push_block_raw(int tag, std::size_t size);
  // The value kept for `key` pushed (true), or nothing pushed (false).
  bool push_kept_raw(int tag, uint64_t key);
  // Keeps the value on top of the stack under `key`.
  void keep_top_raw(int tag, uint64_t key);

  Vm* vm_;
  lua_State* L_;
};

class Vm {
 public:
  // Builds a VM with Luau's libraries: base, coroutine, table, string, utf8,
  // bit32, buffer, vector, math and debug (info, traceback).
  static VmResult<Vm> create(VmOptions options = {});
  Vm(Vm&&) noexcept;
  Vm& operator=(Vm&&) noexcept;
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;
  ~Vm();

  // ---- chunks --------------------------------------------------------------
  // Compiles `source` as a chunk named `name` (messages read
  // `[string "name"]:line: ...`) whose globals live in `env` (a table; nil
  // for the VM's globals). Returns the chunk as a function.
  VmResult<Value> load(std::string_view name, std::string_view source, const Value& env = {});
  // Checks that `source` compiles without loading it; the error is the
  // syntax error load would give.
  VmResult<void> check(std::string_view name, std::string_view source);
  // Calls `fn` in protected mode. A runtime error's message gets the call
  // stack appended ("\nstack traceback:\n..."); host-function errors keep
  // their own stack.
  VmResult<std::vector<Value>> call(const Value& fn, std::span<const Value> args = {});

  // ---- values --------------------------------------------------------------
  Value globals();
  Value new_table(int array = 0, int hash = 0);
  VmResult<Value> new_function(std::string name, Native fn);
  // A function (_, key) -> value for an environment's __index: it reads
  // `table` raw and calls `on_missing` (with the key as its one argument)
  // only when nothing is there. Unlike a native __index, lookups through it
  // stay inside compiled script code, which keeps global access fast.
  VmResult<Value> new_global_lookup(const Value& table, Native on_missing);
  Value new_buffer(std::string_view bytes);
  // A buffer's bytes; nullopt for other values.
  std::optional<std::string_view> buffer_bytes(const Value& v);

  // Table access honouring metamethods.
  VmResult<Value> get(const Value& table, const Value& key);
  VmResult<void> set(const Value& table, const Value& key, const Value& value);
  // Raw access. Frozen tables read as their contents; writing into one
  // fails with "attempt to modify a readonly table".
  Value raw_get(const Value& table, const Value& key);
  VmResult<void> raw_set(const Value& table, const Value& key, const Value& value);
  std::size_t raw_len(const Value& table);
  // The pair after `key` (nil: the first), or nullopt at the end.
  std::optional<std::pair<Value, Value>> next(const Value& table, const Value& key);
  bool raw_equal(const Value& a, const Value& b);
  bool is_frozen(const Value& table);

  VmResult<void> set_metatable(const Value& table, const Value& metatable);
  Value get_metatable(const Value& v);  // raw; nil when none
  // Every number shares this metatable (nil removes it).
  void set_number_metatable(const Value& metatable);

  // `tostring` as scripts see it (honours __tostring).
  VmResult<std::string> to_string(const Value& v);
  std::string type_name(const Value& v);      // `typeof`
  std::string api_type_name(const Value& v);  // see Call::api_type_name
  // Identity of a table, function, thread or userdata (for cycle checks).
  const void* identity(const Value& v);

  // ---- native records attached to the VM, one per type ----------------------
  template <class T>
  void set_record(std::shared_ptr<T> r) {
    set_record_raw(typeid(T), std::move(r));
  }
  template <class T>
  T* record() {
    return static_cast<T*>(record_raw(typeid(T)));
  }
  template <class T>
  std::shared_ptr<T> take_record() {
    return std::static_pointer_cast<T>(take_record_raw(typeid(T)));
  }

  // ---- userdata types --------------------------------------------------------
  // Defines a type whose metatable holds `metamethods` (such as "__index",
  // "__tostring"), "__type" = name (what `typeof` answers), a collector
  // hook that runs T's destructor and "__metatable" = false: scripts can
  // neither read nor replace it.
  template <class T>
  UserdataType<T> define_userdata(std::string name, std::vector<std::pair<std::string, Native>> metamethods) {
    return UserdataType<T>{define_userdata_raw(std::move(name), std::move(metamethods))};
  }
  // A userdata type whose values hold T inline as plain data, so that
  // compiled script code can make, read and drop them without a native
  // call or a separate allocation, where a userdata block costs both for
  // every value. Native code sees them as userdata of the type, as any
  // other. T must be plain data, laid out as `fields` declares it in C
  // ("float \xffx, \xffy, \xffz;"; field names led by byte 0xFF, so that no
  // script names them by accident). The metamethods are Lua: `builder` is
  // a chunk run once with a kit {new = the constructor taking the fields
  // in order, is(v) = whether v is of this type, isvec(v) = whether v is a
  // Luau vector, f32(x) = x rounded to a 32-bit float, sqrt, huge, type,
  // native = `natives` by name} that returns the metatable (which gets
  // "__type" = name and a hidden "__metatable") and a table of further
  // functions or nil, given back here. The builder sees no globals.
  template <class T>
  VmResult<std::pair<UserdataType<T>, Value>> define_inline_userdata(
      std::string name, std::string_view fields, std::string_view builder,
      std::vector<std::pair<std::string, Native>> natives) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    auto r = define_inline_userdata_raw(std::move(name), fields, sizeof(T), builder, std::move(natives));
    if (!r) return std::unexpected(std::move(r.error()));
    return std::pair{UserdataType<T>{r->first}, std::move(r->second)};
  }
  template <class T>
  VmResult<Value> new_userdata(const UserdataType<T>& type, T value) {
    void* mem = nullptr;
    auto v = new_userdata_raw(type.tag, sizeof(T), &mem);
    if (!v) return v;
    new (mem) T(std::move(value));
    if (!userdata_inline(type.tag)) detail::set_block_destructor(mem, [](void* p) { static_cast<T*>(p)->~T(); });
    return v;
  }
  // The value of the type kept for `key` while scripts still hold it, else
  // a new one holding `value`, kept from then on: the same kept values as
  // Call::push_kept_userdata gives, for results made outside a call's stack
  // (a table's fields, a callback's arguments).
  template <class T>
  VmResult<Value> kept_userdata(const UserdataType<T>& type, uint64_t key, const T& value) {
    if (std::optional<Value> kept = kept_raw(type.tag, key)) return std::move(*kept);
    VmResult<Value> made = new_userdata(type, value);
    if (made) keep_raw(type.tag, key, *made);
    return made;
  }
  template <class T>
  T* userdata(const Value& v, const UserdataType<T>& type) {
    return static_cast<T*>(userdata_raw(v, type.tag));
  }
  // The metatable of a userdata type (to add fields after definition).
  Value userdata_metatable(int tag);

  // ---- budget, output, memory -------------------------------------------------
  void set_interrupt(InterruptFn fn);
  // The next checkpoint calls the interrupt function.
  void request_interrupt();
  // Where `print` writes its lines (default: standard output).
  void set_print(std::function<void(std::string_view line)> sink);
  std::size_t memory_used() const;
  void set_memory_limit(std::size_t bytes);
  void collect_garbage();

  VmState& state() const { return *state_; }

  // Pushes a value on the VM stack / reads one from it (for native code
  // working with the stack directly).
  void push(const Value& v);
  Value value_at(int index);

 private:
  friend class Call;
  explicit Vm(std::shared_ptr<VmState> state);
  // push and value_at on a given thread of this VM (a coroutine's).
  void push_onto(lua_State* L, const Value& v);
  Value value_on(lua_State* L, int index);
  void set_record_raw(std::type_index type, std::shared_ptr<void> r);
  void* record_raw(std::type_index type);
  std::shared_ptr<void> take_record_raw(std::type_index type);
  int define_userdata_raw(std::string name, std::vector<std::pair<std::string, Native>> metamethods);
  VmResult<Value> new_userdata_raw(int tag, std::size_t size, void** payload);
  VmResult<std::pair<int, Value>> define_inline_userdata_raw(std::string name, std::string_view fields,
                                                             std::size_t size, std::string_view builder,
                                                             std::vector<std::pair<std::string, Native>> natives);
  bool userdata_inline(int tag) const;
  void* userdata_raw(const Value& v, int tag);
  std::optional<Value> kept_raw(int tag, uint64_t key);
  void keep_raw(int tag, uint64_t key, const Value& v);

  std::shared_ptr<VmState> state_;
};

template <class T>
VmResult<void> Call::push_userdata(const UserdataType<T>& type, const T& value) {
  if constexpr (std::is_trivially_copyable_v<T>) {
    if (void* data = push_inline_raw(type.tag)) {
      std::memcpy(data, &value, sizeof(T));
      return {};
    }
  }
  void* mem = push_block_raw(type.tag, sizeof(T));
  if (!mem) return vm_fail("unknown userdata type");
  new (mem) T(value);
  detail::set_block_destructor(mem, [](void* p) { static_cast<T*>(p)->~T(); });
  return {};
}

}  // namespace hv::luau
