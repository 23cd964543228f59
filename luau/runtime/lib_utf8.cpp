// The utf8 library: code points in UTF-8 strings. Positions are byte
// positions counted from 1; negative ones count back from the end.

#include <cstdint>
#include <string>
#include <string_view>

#include "luau/runtime/library.h"
#include "luau/text/utf8.h"
#include "platform/text/utf8.h"

namespace hv::luau {
namespace {

constexpr uint32_t kLastCodepoint = 0x10FFFF;

// A position argument made absolute: 0 stands for "before the string".
long long absolute(lua_Integer pos, size_t len) {
  if (pos >= 0) return pos;
  // Negated without overflow: the smallest integer has no positive twin.
  if (uint64_t(0) - uint64_t(pos) > len) return 0;
  return (long long)len + pos + 1;
}

bool continuation(std::string_view s, size_t i) { return i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80; }

// The character starting at byte s[i]: its byte count, or 0 when the bytes
// there are not UTF-8. Encoded surrogates (U+D800 to U+DFFF) are not
// characters, as in Luau.
size_t char_at(std::string_view s, size_t i, uint32_t* codepoint) {
  char32_t cp = 0;
  size_t n = hv::decode_utf8(s, i, cp);
  *codepoint = uint32_t(cp);
  return n;
}

// utf8.len(s [, i [, j]]): the characters that start between i and j, or
// nil and the position of the first byte that starts none.
int u_len(lua_State* L) {
  std::string_view s = text_arg(L, 1);
  long long first = absolute(opt_int_arg(L, 2, 1), s.size());
  long long last = absolute(opt_int_arg(L, 3, -1), s.size());
  luaL_argcheck(L, first >= 1 && first <= (long long)s.size() + 1, 2, "initial position out of string");
  luaL_argcheck(L, last <= (long long)s.size(), 3, "final position out of string");
  size_t at = size_t(first - 1);
  lua_Integer count = 0;
  bool valid = true;
  while ((long long)at < last) {
    uint32_t cp;
    size_t n = char_at(s, at, &cp);
    if (n == 0) {
      valid = false;
      break;
    }
    at += n;
    ++count;
  }
  charge(L, double(at - size_t(first - 1)) / kScannedBytesPerCheckpoint);
  if (!valid) {
    lua_pushnil(L);
    lua_pushinteger(L, lua_Integer(at + 1));
    return 2;
  }
  lua_pushinteger(L, count);
  return 1;
}

// utf8.codepoint(s [, i [, j]]): the code points of the characters that
// start between i and j.
int u_codepoint(lua_State* L) {
  std::string_view s = text_arg(L, 1);
  long long first = absolute(opt_int_arg(L, 2, 1), s.size());
  long long last = absolute(opt_int_arg(L, 3, int(first)), s.size());
  luaL_argcheck(L, first >= 1, 2, "out of range");
  luaL_argcheck(L, last <= (long long)s.size(), 3, "out of range");
  if (first > last) return 0;
  luaL_checkstack(L, int(last - first + 1), "string slice too long");
  int pushed = 0;
  for (size_t at = size_t(first - 1); (long long)at < last;) {
    uint32_t cp;
    size_t n = char_at(s, at, &cp);
    if (n == 0) luaL_error(L, "invalid UTF-8 code");
    lua_pushinteger(L, lua_Integer(cp));
    ++pushed;
    at += n;
  }
  return pushed;
}

// utf8.char(...): the characters of the given code points, in order.
int u_char(lua_State* L) {
  int count = lua_gettop(L);
  std::string out;
  for (int arg = 1; arg <= count; ++arg) {
    lua_Number code = luaL_checknumber(L, arg);
    luaL_argcheck(L, code >= 0 && code <= kLastCodepoint, arg, "value out of range");
    append_utf8(out, uint32_t(code));
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

// utf8.offset(s, n [, i]): where the n-th character counted from byte i
// starts (n = 0: the start of the character holding byte i; negative n
// counts backwards from i), or nil when the string runs out first.
int u_offset(lua_State* L) {
  std::string_view s = text_arg(L, 1);
  lua_Integer n = int_arg(L, 2);
  const int fallback = n >= 0 ? 1 : int(s.size()) + 1;
  long long start = absolute(opt_int_arg(L, 3, fallback), s.size());
  luaL_argcheck(L, start >= 1 && start <= (long long)s.size() + 1, 3, "position out of range");
  size_t at = size_t(start - 1);
  size_t from = at;
  if (n == 0) {
    while (at > 0 && continuation(s, at)) --at;
  } else {
    if (continuation(s, at)) luaL_error(L, "initial position is a continuation byte");
    // Each step moves over one lead byte and the continuation bytes that
    // belong to it.
    for (; n < 0 && at > 0; ++n) {
      do --at;
      while (at > 0 && continuation(s, at));
    }
    for (; n > 1 && at < s.size(); --n) {
      do ++at;
      while (continuation(s, at));
    }
    if (n == 1) n = 0;
  }
  charge(L, double(at > from ? at - from : from - at) / kScannedBytesPerCheckpoint);
  if (n != 0) {
    lua_pushnil(L);
  } else {
    lua_pushinteger(L, lua_Integer(at + 1));
  }
  return 1;
}

// The iterator of utf8.codes: from the character at `previous` (0 before
// the first) to the next one.
int next_code(lua_State* L) {
  std::string_view s = text_arg(L, 1);
  long long previous = lua_tointeger(L, 2);
  size_t at = 0;
  if (previous > 0) {
    at = size_t(previous);  // just past the previous lead byte
    while (continuation(s, at)) ++at;
  }
  if (at >= s.size()) return 0;
  uint32_t cp;
  size_t n = char_at(s, at, &cp);
  // A character followed by a stray continuation byte is not UTF-8 either.
  if (n == 0 || continuation(s, at + n)) luaL_error(L, "invalid UTF-8 code");
  lua_pushinteger(L, lua_Integer(at + 1));
  lua_pushinteger(L, lua_Integer(cp));
  return 2;
}

int u_codes(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_pushcfunction(L, next_code);
  lua_pushvalue(L, 1);
  lua_pushinteger(L, 0);
  return 3;
}

}  // namespace

void push_lib_utf8(lua_State* L) {
  lua_createtable(L, 0, 8);
  const std::pair<const char*, lua_CFunction> functions[] = {
      {"len", u_len}, {"codepoint", u_codepoint}, {"char", u_char}, {"offset", u_offset}, {"codes", u_codes},
  };
  for (const auto& [name, fn] : functions) {
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, name);
  }
  // One character: a lead byte (or a byte below 0x80), then its
  // continuation bytes.
  static const char pattern[] = "[\0-\x7F\xC2-\xF4][\x80-\xBF]*";
  lua_pushlstring(L, pattern, sizeof pattern - 1);
  lua_setfield(L, -2, "charpattern");
}

}  // namespace hv::luau
