// The buffer library: fixed-size mutable byte blocks, little-endian reads
// and writes, bounds-checked.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <string>
#include <type_traits>

#include "luau/runtime/library.h"

namespace hv::luau {
namespace {

// Each buffer is one full userdata: a header whose first bytes hold the length as a long long,
// then the payload. A userdata counts as a buffer only if its metatable is the one kept in the
// registry under state_of(L).bufmt_ref, so push_lib_buffer has to run before buffers are made or
// tested. Library functions get a pointer and length through check_buffer, which relies on
// buffer_data and is_buffer, and check their ranges before touching the payload. Operations whose
// cost grows with a byte count also call charge in proportion to it.
constexpr size_t kMaxBuffer = 1073741824;  // 1 GiB, Luau's limit
constexpr size_t kBufferHeader = 16;       // holds the length

struct BufferView {
  unsigned char* data;
  size_t len;
};

// The view points into the userdata itself, so it holds only while that value stays reachable,
// here as an argument on the stack. luaL_argerror does not return, so callers never see a null
// pointer.
BufferView check_buffer(lua_State* L, int idx) {
  size_t len = 0;
  unsigned char* d = buffer_data(L, idx, &len);
  if (!d) {
    const Kind kind = kind_at(L, idx);
    const char* got = kind == Kind::Vector     ? "vector"
                      : kind == Kind::Userdata ? "userdata"
                                               : luaL_typename(L, idx);
    luaL_argerror(L, idx, lua_pushfstring(L, "buffer expected, got %s", got));
  }
  return {d, len};
}

// Offsets and counts are read as Luau reads positions (int_arg): NaN and
// values beyond 32 bits are out of bounds. A value to store is another
// matter: it truncates toward zero, NaN giving 0 and huge ones saturating.
long long value_arg(lua_State* L, int idx) {
  double d = luaL_checknumber(L, idx);
  if (std::isnan(d)) return 0;
  // 9.2e18 lies just below 2^63, so the cast is defined; larger inputs, infinity included, take
  // this value.
  if (d >= 9.2e18) return (long long)9.2e18;
  if (d <= -9.2e18) return (long long)-9.2e18;
  return (long long)d;
}

// Bit offsets pass 32 bits in a buffer over 256 MiB; NaN and the infinities
// are out of bounds.
long long bit_offset_arg(lua_State* L, int idx) {
  double d = luaL_checknumber(L, idx);
  // Written as a negation so that NaN fails too. Callers must reject the -1 before using it.
  // Fractions truncate toward zero, so -0.5 becomes bit 0.
  if (!(d > -9.2e18 && d < 9.2e18)) return -1;
  return (long long)d;
}

size_t check_range(lua_State* L, const BufferView& b, long long offset, long long count) {
  // Signs are tested first, since a negative cast to unsigned would look huge; two non-negative
  // values then cannot wrap the 64-bit sum. With 8 bytes, offset 4 and count 4 pass, offset 5 and
  // count 4 raise, and offset 8 with count 0 is a valid empty range.
  if (offset < 0 || count < 0 || uint64_t(offset) + uint64_t(count) > b.len)
    luaL_error(L, "buffer access out of bounds");
  return size_t(offset);
}

int b_create(lua_State* L) {
  long long size = int_arg(L, 1);
  luaL_argcheck(L, size >= 0 && size_t(size) <= kMaxBuffer, 1, "size");
  charge(L, double(size) / kCopiedBytesPerCheckpoint);
  unsigned char* d = static_cast<unsigned char*>(lua_newuserdata(L, kBufferHeader + size_t(size)));
  // Lua does not clear new userdata, so this is what makes a fresh buffer read as zeros. The
  // length has to be stored afterwards or it would be wiped.
  std::memset(d, 0, kBufferHeader + size_t(size));
  std::memcpy(d, &size, sizeof size);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).bufmt_ref);
  lua_setmetatable(L, -2);
  return 1;
}

int b_fromstring(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  if (len > kMaxBuffer) luaL_error(L, "string is too large for a buffer");
  charge(L, double(len) / kCopiedBytesPerCheckpoint);
  unsigned char* d = static_cast<unsigned char*>(lua_newuserdata(L, kBufferHeader + len));
  long long size = (long long)len;
  std::memset(d, 0, kBufferHeader);
  std::memcpy(d, &size, sizeof size);
  std::memcpy(d + kBufferHeader, s, len);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).bufmt_ref);
  lua_setmetatable(L, -2);
  return 1;
}

int b_tostring(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  charge(L, double(b.len) / kCopiedBytesPerCheckpoint);
  lua_pushlstring(L, reinterpret_cast<const char*>(b.data), b.len);
  return 1;
}

int b_len(lua_State* L) {
  lua_pushnumber(L, double(check_buffer(L, 1).len));
  return 1;
}

// memcpy allows offsets that are not aligned for T. The integer types used with this template have
// at most 32 bits, so the conversion to double is exact.
template <class T>
int b_read(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  size_t off = check_range(L, b, int_arg(L, 2), sizeof(T));
  T v;
  std::memcpy(&v, b.data + off, sizeof(T));
  lua_pushnumber(L, double(v));
  return 1;
}

template <class T>
int b_write(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  size_t off = check_range(L, b, int_arg(L, 2), sizeof(T));
  double d = luaL_checknumber(L, 3);
  T v;
  if constexpr (std::is_floating_point_v<T>) {
    v = T(d);
  } else {
    // Integers wrap to the width, as a cast of the truncated value does;
    // NaN and magnitudes of 2^63 or more (which no cast defines) write 0,
    // what the common processors give.
    long long whole = d >= -9223372036854775808.0 && d < 9223372036854775808.0 ? (long long)d : 0;
    // Going through uint64_t keeps the low bits: for uint8_t, 300 stores 44 and -1 stores 255.
    v = T(uint64_t(whole));
  }
  std::memcpy(b.data + off, &v, sizeof(T));
  return 0;
}

int b_readstring(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  long long count = int_arg(L, 3);
  // This also rejects a negative count, so the charge and the size_t cast below see a count no
  // larger than the buffer.
  size_t off = check_range(L, b, int_arg(L, 2), count);
  charge(L, double(count) / kCopiedBytesPerCheckpoint);
  lua_pushlstring(L, reinterpret_cast<const char*>(b.data + off), size_t(count));
  return 1;
}

int b_writestring(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  long long offset = int_arg(L, 2);
  size_t len;
  const char* s = luaL_checklstring(L, 3, &len);
  long long count = lua_isnoneornil(L, 4) ? (long long)len : int_arg(L, 4);
  // An explicit count may shorten the string but not exceed it, or the memcpy would read past its
  // end: for "hello", 3 writes "hel" and 6 raises.
  luaL_argcheck(L, count >= 0 && size_t(count) <= len, 4, "string length overflow");
  size_t off = check_range(L, b, offset, count);
  charge(L, double(count) / kCopiedBytesPerCheckpoint);
  std::memcpy(b.data + off, s, size_t(count));
  return 0;
}

int b_copy(lua_State* L) {
  BufferView t = check_buffer(L, 1);
  long long toff = int_arg(L, 2);
  BufferView s = check_buffer(L, 3);
  long long soff = opt_int_arg(L, 4, 0);
  // Has to precede the default count, where the unsigned subtraction would wrap for an offset past
  // the end. An offset equal to the length gives a count of 0.
  if (soff < 0 || size_t(soff) > s.len) luaL_error(L, "buffer access out of bounds");
  long long count = lua_isnoneornil(L, 5) ? (long long)(s.len - size_t(soff)) : int_arg(L, 5);
  size_t so = check_range(L, s, soff, count);
  size_t to = check_range(L, t, toff, count);
  charge(L, double(count) / kCopiedBytesPerCheckpoint);
  // Source and target may be the same buffer with overlapping ranges, which memcpy does not allow.
  // Both ranges are checked by now, so a range error leaves the target unchanged.
  std::memmove(t.data + to, s.data + so, size_t(count));
  return 0;
}

int b_fill(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  long long offset = int_arg(L, 2);
  // Only the low byte is kept: 257 fills with 1 and -1 with 255.
  int value = int(uint8_t(uint64_t(value_arg(L, 3))));
  if (offset < 0 || size_t(offset) > b.len) luaL_error(L, "buffer access out of bounds");
  long long count = lua_isnoneornil(L, 4) ? (long long)(b.len - size_t(offset)) : int_arg(L, 4);
  size_t off = check_range(L, b, offset, count);
  charge(L, double(count) / kCopiedBytesPerCheckpoint);
  std::memset(b.data + off, value, size_t(count));
  return 0;
}

int b_readbits(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  long long bitoffset = bit_offset_arg(L, 2);
  long long bitcount = int_arg(L, 3);
  if (bitoffset < 0) luaL_error(L, "buffer access out of bounds");
  if (bitcount < 0 || bitcount > 32) luaL_error(L, "bit count is out of range of [0; 32]");
  if (uint64_t(bitoffset) + uint64_t(bitcount) > uint64_t(b.len) * 8) luaL_error(L, "buffer access out of bounds");
  uint64_t data = 0;
  // The range runs from the first byte touched to one past the last: bit offset 12 with count 10
  // gives bytes 1 and 2. At most 5 bytes are involved (7 leading bits plus 32), so they fit in
  // data.
  size_t start = size_t(bitoffset / 8), stop = size_t((bitoffset + bitcount + 7) / 8);
  // Going from the highest address down leaves the lowest byte in the low bits.
  for (size_t i = stop; i > start; --i) data = (data << 8) | b.data[i - 1];
  // Continuing that example, bytes 0x34 and 0x12 give 0x1234; shifting by 4 and masking with 0x3FF
  // yields 0x123. The 64-bit 1 keeps the shift defined for a count of 32, and a count of 0 gives
  // 0.
  uint64_t v = (data >> (bitoffset % 8)) & ((uint64_t(1) << bitcount) - 1);
  lua_pushnumber(L, double(v));
  return 1;
}

int b_writebits(lua_State* L) {
  BufferView b = check_buffer(L, 1);
  long long bitoffset = bit_offset_arg(L, 2);
  long long bitcount = int_arg(L, 3);
  uint64_t value = uint32_t(uint64_t(value_arg(L, 4)));
  if (bitoffset < 0) luaL_error(L, "buffer access out of bounds");
  if (bitcount < 0 || bitcount > 32) luaL_error(L, "bit count is out of range of [0; 32]");
  if (uint64_t(bitoffset) + uint64_t(bitcount) > uint64_t(b.len) * 8) luaL_error(L, "buffer access out of bounds");
  size_t start = size_t(bitoffset / 8), stop = size_t((bitoffset + bitcount + 7) / 8);
  uint64_t data = 0;
  for (size_t i = stop; i > start; --i) data = (data << 8) | b.data[i - 1];
  uint64_t mask = ((uint64_t(1) << bitcount) - 1) << (bitoffset % 8);
  // Bits outside the mask keep their old contents, and surplus high bits of the value are dropped.
  // Writing 0xF5 at bit offset 4 with count 4 over 0xAB gives 0x5B.
  data = (data & ~mask) | ((value << (bitoffset % 8)) & mask);
  for (size_t i = start; i < stop; ++i) {
    b.data[i] = uint8_t(data & 0xFF);
    data >>= 8;
  }
  return 0;
}

// The message is the closure's first upvalue, passed through "%s" so that it is never parsed as a
// format.
int b_misuse(lua_State* L) {
  const char* what = lua_tostring(L, lua_upvalueindex(1));
  luaL_error(L, "%s", what);
  return 0;
}

}  // namespace

// Pushes the new buffer and returns true, or pushes nothing and returns false when the bytes are
// too many; callers must check before relying on the stack top.
bool push_buffer(lua_State* L, std::string_view bytes) {
  if (bytes.size() > kMaxBuffer) return false;
  unsigned char* d = static_cast<unsigned char*>(lua_newuserdata(L, kBufferHeader + bytes.size()));
  long long size = (long long)bytes.size();
  std::memset(d, 0, kBufferHeader);
  std::memcpy(d, &size, sizeof size);
  // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(d + kBufferHeader, bytes.data(), bytes.size());
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).bufmt_ref);
  lua_setmetatable(L, -2);
  return true;
}

// Compares metatables by identity and leaves the stack as it found it; lua_getmetatable pushes
// nothing when it fails, so the early return needs no pop.
bool is_buffer(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return false;
  if (!lua_getmetatable(L, idx)) return false;
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).bufmt_ref);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

// On a null return *len is left untouched. The pointer returned is past the header and is owned by
// Lua, so it must not be freed.
unsigned char* buffer_data(lua_State* L, int idx, size_t* len) {
  if (!is_buffer(L, idx)) return nullptr;
  unsigned char* d = static_cast<unsigned char*>(lua_touserdata(L, idx));
  long long size;
  std::memcpy(&size, d, sizeof size);
  *len = size_t(size);
  return d + kBufferHeader;
}

// Leaves the library table on top of the stack for the caller.
void push_lib_buffer(lua_State* L) {
  // The metatable that marks buffers; its metamethods give Luau's messages
  // for operations buffers do not support.
  VmState& st = state_of(L);
  lua_createtable(L, 0, 4);
  auto misuse = [&](const char* event, const char* text) {
    lua_pushstring(L, text);
    // Takes the text off the stack as upvalue 1; lua_setfield then pops the closure, so the
    // metatable is on top again for the next call.
    lua_pushcclosure(L, b_misuse, 1);
    lua_setfield(L, -2, event);
  };
  misuse("__index", "attempt to index a buffer value");
  misuse("__newindex", "attempt to index a buffer value");
  misuse("__len", "attempt to get length of a buffer value");
  misuse("__call", "attempt to call a buffer value");
  // luaL_ref pops the metatable and keeps it alive in the registry.
  st.bufmt_ref = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_createtable(L, 0, 32);
  auto set = [&](const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
  };
  set("create", b_create);
  set("fromstring", b_fromstring);
  set("tostring", b_tostring);
  set("len", b_len);
  set("readi8", b_read<int8_t>);
  set("readu8", b_read<uint8_t>);
  set("readi16", b_read<int16_t>);
  set("readu16", b_read<uint16_t>);
  set("readi32", b_read<int32_t>);
  set("readu32", b_read<uint32_t>);
  set("readf32", b_read<float>);
  set("readf64", b_read<double>);
  set("writei8", b_write<int8_t>);
  set("writeu8", b_write<uint8_t>);
  set("writei16", b_write<int16_t>);
  set("writeu16", b_write<uint16_t>);
  set("writei32", b_write<int32_t>);
  set("writeu32", b_write<uint32_t>);
  set("writef32", b_write<float>);
  set("writef64", b_write<double>);
  set("readstring", b_readstring);
  set("writestring", b_writestring);
  set("copy", b_copy);
  set("fill", b_fill);
  set("readbits", b_readbits);
  set("writebits", b_writebits);
}

}  // namespace hv::luau
