#pragma once
// The runtime library's pieces written in C++ (runtime/*.cpp) that the rest
// of the layer calls.

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "luau/core/state.h"

namespace hv::luau {

void push_text(lua_State* L, int idx);             // Luau's tostring of a value
void push_c_library(lua_State* L);                 // table of C functions for the runtime
std::string stack_text(lua_State* L, int level);   // call-stack lines from `level`
std::string chunk_label(std::string_view name);    // [string "name"]
void push_error_value(lua_State* L, VmError error);
const VmError* error_value_at(lua_State* L, int idx);
bool is_buffer(lua_State* L, int idx);
// Pushes a new buffer holding `bytes`; false (nothing pushed) beyond the
// largest buffer size.
bool push_buffer(lua_State* L, std::string_view bytes);
unsigned char* buffer_data(lua_State* L, int idx, std::size_t* len);
Kind kind_at(lua_State* L, int idx);
// The C type id of the FFI value at `idx` (which must be one).
int cdata_type_id(lua_State* L, int idx);
// The userdata type tag of the inline host value at `idx`; -1 for any
// other value, Luau's vectors included.
int inline_tag_at(lua_State* L, int idx);
// luaL_getmetafield that also reads an inline host value's metatable: true
// with the field pushed, false with nothing pushed.
bool metafield(lua_State* L, int idx, const char* event);
int userdata_gc(lua_State* L);  // runs the destructor in a userdata header

// A position or count argument as Luau reads one: a number (or numeric
// string) truncated toward zero to 32 bits. NaN, the infinities and
// anything beyond 32 bits give -2^31, as Luau's own conversion does; the
// runtime's 64-bit reading would make NaN 0 and keep huge values huge.
inline int luau_int(double d) {
  if (d > -2147483649.0 && d < 2147483648.0) return int(d);
  return INT_MIN;
}
inline int int_arg(lua_State* L, int arg) { return luau_int(luaL_checknumber(L, arg)); }
inline int opt_int_arg(lua_State* L, int arg, int fallback) {
  return lua_isnoneornil(L, arg) ? fallback : int_arg(L, arg);
}

// The string (or number, as its text) argument `arg` of a library function;
// raises the argument error for anything else.
inline std::string_view text_arg(lua_State* L, int arg) {
  size_t len;
  const char* s = luaL_checklstring(L, arg, &len);
  return {s, len};
}

}  // namespace hv::luau
