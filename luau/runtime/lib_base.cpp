// Base-library functions that need Luau's number text or the layer's own
// knowledge of values: tostring, print, tonumber, string.format,
// table.concat, string.split, debug.info and debug.traceback.

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "luau/runtime/library.h"
#include "luau/text/number_text.h"

namespace hv::luau {

void push_lib_buffer(lua_State* L);
void push_lib_utf8(lua_State* L);
void push_lib_pattern(lua_State* L);
int lib_pack(lua_State* L);
int lib_packsize(lua_State* L);
int lib_unpack(lua_State* L);
int lib_noise(lua_State* L);

namespace {

void push_pointer_text(lua_State* L, const char* what, const void* p) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s: 0x%016" PRIxPTR, what, reinterpret_cast<uintptr_t>(p));
  lua_pushstring(L, buf);
}

int f_num2str(lua_State* L) {
  std::string s;
  append_number_text(s, luaL_checknumber(L, 1));
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

int f_tostring(lua_State* L) {
  luaL_checkany(L, 1);
  push_text(L, 1);
  return 1;
}

int f_print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) line += '\t';
    push_text(L, i);
    size_t len;
    const char* s = lua_tolstring(L, -1, &len);
    check_room(L, line.size() + len);
    line.append(s, len);
    lua_pop(L, 1);
  }
  charge(L, double(line.size()) / kCopiedBytesPerCheckpoint);
  VmState& st = state_of(L);
  if (st.print) {
    st.print(line);
  } else {
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

// reserve(bytes, checkpoints), for runtime functions written in Lua: charges
// the work they are about to do and raises the memory error when a result
// of `bytes` would not fit. Compiled code must not be the one to find out
// (see allocate in vm.cpp), so the check comes first, from here.
int f_reserve(lua_State* L) {
  double bytes = lua_tonumber(L, 1);
  charge(L, lua_tonumber(L, 2));
  if (bytes >= 1) check_room(L, bytes < 1e18 ? std::size_t(bytes) : SIZE_MAX);
  return 0;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  return t;
}

// The value of a digit or letter in bases up to 36; 36 for anything else.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 36;
}

// tonumber(text, base): an optional '-' and at least one digit of the
// base, with spaces around them and nothing else.
bool whole_in_base(std::string_view text, int base, double* out) {
  std::string_view t = trimmed(text);
  bool negative = !t.empty() && t.front() == '-';
  if (negative) t.remove_prefix(1);
  if (t.empty()) return false;
  double value = 0;
  for (char c : t) {
    int d = digit_value(c);
    if (d >= base) return false;
    value = value * base + d;
  }
  *out = negative ? -value : value;
  return true;
}

int f_tonumber(lua_State* L) {
  if (lua_isnoneornil(L, 2)) {
    luaL_checkany(L, 1);
    if (lua_type(L, 1) == LUA_TNUMBER) {
      lua_pushvalue(L, 1);
      return 1;
    }
    if (lua_type(L, 1) == LUA_TSTRING) {
      size_t len;
      const char* s = lua_tolstring(L, 1, &len);
      // The C conversion needs a terminated text; the whole of it must be
      // the number.
      std::string text(trimmed({s, len}));
      char* end = nullptr;
      double v = text.empty() ? 0 : std::strtod(text.c_str(), &end);
      if (!text.empty() && end == text.c_str() + text.size()) {
        lua_pushnumber(L, v);
        return 1;
      }
    }
    lua_pushnil(L);
    return 1;
  }
  int base = int_arg(L, 2);
  luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  double value;
  if (whole_in_base({s, len}, base, &value)) {
    lua_pushnumber(L, value);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

// ---- string.format ---------------------------------------------------------

// One conversion of a format: "%" [flags] [width] ["." precision] letter.
struct Conversion {
  std::string_view flags;  // any of "-+ #0", at most five
  int width = -1;          // -1 when absent; at most two digits
  int precision = -1;      // likewise
  char letter = 0;
  std::string_view text;   // the whole conversion, for messages
};

// Reads the conversion whose '%' is at fmt[at]; leaves `at` after it.
Conversion read_conversion(lua_State* L, std::string_view fmt, size_t& at) {
  size_t begin = at++;
  Conversion c;
  size_t flags_end = fmt.find_first_not_of("-+ #0", at);
  if (flags_end == std::string_view::npos) flags_end = fmt.size();
  if (flags_end - at > 5) luaL_error(L, "invalid format (repeated flags)");
  c.flags = fmt.substr(at, flags_end - at);
  at = flags_end;
  auto digits = [&](int& out) {
    for (int n = 0; n < 2 && at < fmt.size() && fmt[at] >= '0' && fmt[at] <= '9'; ++n, ++at)
      out = (out < 0 ? 0 : out * 10) + (fmt[at] - '0');
  };
  digits(c.width);
  if (at < fmt.size() && fmt[at] == '.') {
    ++at;
    c.precision = 0;
    digits(c.precision);
  }
  if (at < fmt.size() && fmt[at] >= '0' && fmt[at] <= '9') luaL_error(L, "invalid format (width or precision too long)");
  if (at >= fmt.size()) {
    std::string rest(fmt.substr(begin));
    luaL_error(L, "invalid conversion '%s' to 'format'", rest.c_str());
  }
  c.letter = fmt[at++];
  c.text = fmt.substr(begin, at - begin);
  return c;
}

// The C formatting of one number under the conversion's flags, width and
// precision; `length` goes between them and the letter ("ll" for integers).
template <class T>
void append_printf(std::string& out, const Conversion& c, const char* length, T value) {
  std::string spec = "%";
  spec += c.flags;
  if (c.width >= 0) spec += std::to_string(c.width);
  if (c.precision >= 0) spec += "." + std::to_string(c.precision);
  spec += length;
  spec += c.letter;
  // Widths and precisions have two digits at most, and no double has more
  // than 309 digits before its point.
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, spec.c_str(), value);
  if (n > 0) out.append(buf, std::min(size_t(n), sizeof buf - 1));
}

// Text under a conversion: cut to the precision, padded with spaces to
// the width (on the right with the '-' flag).
void append_padded(std::string& out, const Conversion& c, std::string_view text) {
  if (c.precision >= 0 && text.size() > size_t(c.precision)) text = text.substr(0, size_t(c.precision));
  size_t pad = c.width > 0 && text.size() < size_t(c.width) ? size_t(c.width) - text.size() : 0;
  bool left = c.flags.find('-') != std::string_view::npos;
  if (!left) out.append(pad, ' ');
  out.append(text);
  if (left) out.append(pad, ' ');
}

// Numbers for the integer conversions: whole, toward zero. Values outside
// the 64-bit range give its lowest value, as the hardware's conversion does.
long long whole_number(double d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return INT64_MIN;
  return (long long)d;
}

// %q: the string between double quotes, readable back as a literal.
void append_quoted(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\000"; break;
      default: out += ch;
    }
  }
  out += '"';
}

// The text of argument `arg` as tostring gives it (on the stack until the
// caller pops it).
std::string_view value_text(lua_State* L, int arg) {
  luaL_checkany(L, arg);
  push_text(L, arg);
  size_t len;
  const char* s = lua_tolstring(L, -1, &len);
  return {s, len};
}

int f_format(lua_State* L) {
  size_t flen;
  const char* fdata = luaL_checklstring(L, 1, &flen);
  std::string_view fmt(fdata, flen);
  int arg = 1;
  std::string out;
  size_t at = 0;
  while (at < fmt.size()) {
    // The text grows outside the runtime's allocator: keep it within the
    // memory limit (the same argument may be written any number of times).
    check_room(L, out.size());
    size_t percent = fmt.find('%', at);
    if (percent != at) {
      size_t end = percent == std::string_view::npos ? fmt.size() : percent;
      check_room(L, out.size() + (end - at));
      out.append(fmt.substr(at, end - at));
      at = end;
      continue;
    }
    if (at + 1 >= fmt.size()) luaL_error(L, "invalid conversion '%%' to 'format'");
    if (fmt[at + 1] == '%') {
      out += '%';
      at += 2;
      continue;
    }
    if (fmt[at + 1] == '*') {
      // Luau's "%*": the value as tostring writes it.
      at += 2;
      std::string_view t = value_text(L, ++arg);
      check_room(L, out.size() + t.size());
      out.append(t);
      lua_pop(L, 1);
      continue;
    }
    Conversion c = read_conversion(L, fmt, at);
    ++arg;
    switch (c.letter) {
      case 'c': {
        auto ch = char(whole_number(luaL_checknumber(L, arg)));
        append_padded(out, c, std::string_view(&ch, 1));
        break;
      }
      case 'd':
      case 'i':
        append_printf(out, c, "ll", whole_number(luaL_checknumber(L, arg)));
        break;
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        append_printf(out, c, "ll", (unsigned long long)whole_number(luaL_checknumber(L, arg)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        append_printf(out, c, "", double(luaL_checknumber(L, arg)));
        break;
      case 'q': {
        size_t l;
        const char* s = luaL_checklstring(L, arg, &l);
        check_room(L, out.size() + 2 * l + 2);
        append_quoted(out, {s, l});
        break;
      }
      case 's': {
        std::string_view t = value_text(L, arg);
        check_room(L, out.size() + t.size() + size_t(std::max(c.width, 0)));
        append_padded(out, c, t);
        lua_pop(L, 1);
        break;
      }
      default: {
        std::string text(c.text);
        luaL_error(L, "invalid conversion '%s' to 'format'", text.c_str());
      }
    }
  }
  charge(L, double(out.size()) / kCopiedBytesPerCheckpoint);
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int f_concat(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  size_t lsep;
  const char* sep = luaL_optlstring(L, 2, "", &lsep);
  int first = opt_int_arg(L, 3, 1);
  int last = opt_int_arg(L, 4, int(lua_objlen(L, 1)));
  std::string b;
  // A counter of the int type would overflow after the last index 2^31 - 1.
  for (long long i = first; i <= last; ++i) {
    lua_rawgeti(L, 1, int(i));
    int t = lua_type(L, -1);
    if (t == LUA_TSTRING) {
      size_t l;
      const char* s = lua_tolstring(L, -1, &l);
      b.append(s, l);
    } else if (t == LUA_TNUMBER) {
      append_number_text(b, lua_tonumber(L, -1));
    } else {
      luaL_error(L, "invalid value (at index %d) in table for 'concat'", int(i));
    }
    lua_pop(L, 1);
    if (i != last) b.append(sep, lsep);
    check_room(L, b.size());
  }
  charge(L, (double(last) - double(first) + 1) / kElementsPerCheckpoint + double(b.size()) / kCopiedBytesPerCheckpoint);
  lua_pushlstring(L, b.data(), b.size());
  return 1;
}

int f_split(lua_State* L) {
  size_t len, lsep;
  const char* s = luaL_checklstring(L, 1, &len);
  const char* sep = luaL_optlstring(L, 2, ",", &lsep);
  lua_createtable(L, 0, 0);
  int n = 0;
  if (lsep == 0) {
    charge(L, double(len) / kElementsPerCheckpoint);
    for (size_t i = 0; i < len; ++i) {
      lua_pushlstring(L, s + i, 1);
      lua_rawseti(L, -2, ++n);
    }
    return 1;
  }
  size_t start = 0;
  for (size_t i = 0; i + lsep <= len;) {
    if (std::memcmp(s + i, sep, lsep) == 0) {
      lua_pushlstring(L, s + start, i - start);
      lua_rawseti(L, -2, ++n);
      i += lsep;
      start = i;
    } else {
      ++i;
    }
  }
  lua_pushlstring(L, s + start, len - start);
  lua_rawseti(L, -2, ++n);
  charge(L, double(len) / kScannedBytesPerCheckpoint + double(n) / kElementsPerCheckpoint);
  return 1;
}

bool internal_source(const lua_Debug& ar) { return std::strcmp(ar.source, "=[C]") == 0; }

const FunctionInfo* function_info(lua_State* L, const char* source, int linedefined, int lastlinedefined) {
  VmState& st = state_of(L);
  auto it = st.chunks.find(source);
  if (it == st.chunks.end()) return nullptr;
  for (const FunctionInfo& f : it->second)
    if (f.line == linedefined && f.end_line == lastlinedefined) return &f;
  return nullptr;
}

const FunctionInfo* function_info(lua_State* L, const lua_Debug& ar) {
  return function_info(L, ar.source, ar.linedefined, ar.lastlinedefined);
}

// The name of the built-in function at `idx`, or "" (see `names` in the
// runtime library).
std::string builtin_name(lua_State* L, int idx) {
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).names_ref);
  lua_pushvalue(L, idx);
  lua_rawget(L, -2);
  std::string n = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
  lua_pop(L, 2);
  return n;
}

// ---- the frames of a failed coroutine ---------------------------------------
//
// The runtime keeps the frames of a coroutine that failed, but not the line
// each was at. Each coroutine body runs under a handler (`record_failure`)
// that records them before the stack unwinds; debug.info and
// debug.traceback read the record for such a coroutine.

struct RecordedFrame {
  bool native = false;
  std::string source, short_src, name;
  int currentline = -1, linedefined = -1, lastlinedefined = -1;
};
using RecordedFrames = std::vector<RecordedFrame>;

// How many frames from the top a record keeps.
constexpr int kRecordedFrames = 200;

// The number of levels on L's stack.
int stack_depth(lua_State* L) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) return 0;
  int lo = 0, hi = 1;
  while (lua_getstack(L, hi, &ar)) {
    lo = hi;
    hi *= 2;
  }
  while (lo + 1 < hi) {
    int mid = lo + (hi - lo) / 2;
    if (lua_getstack(L, mid, &ar)) lo = mid;
    else hi = mid;
  }
  return lo + 1;
}

// The error handler of coroutine bodies: records the stack, returns the
// error unchanged.
int f_record_failure(lua_State* L) {
  LimitOff off(state_of(L));
  int depth = stack_depth(L);
  // Level 0 is this handler; the last two levels are the body's own
  // wrapper and its xpcall.
  int last = std::min(depth - 3, kRecordedFrames);
  RecordedFrames frames;
  lua_checkstack(L, std::max(last, 0) + 8);
  int base = lua_gettop(L);
  lua_Debug ar;
  for (int level = 1; level <= last && lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Slnf", &ar);  // the function stays on the stack
    RecordedFrame f;
    f.native = std::strcmp(ar.what, "C") == 0 || internal_source(ar);
    if (f.native) {
      f.name = builtin_name(L, -1);
      if (f.name.empty() && ar.name) f.name = ar.name;
    } else {
      f.source = ar.source;
      f.short_src = ar.short_src;
      f.currentline = ar.currentline;
      f.linedefined = ar.linedefined;
      f.lastlinedefined = ar.lastlinedefined;
      if (const FunctionInfo* info = function_info(L, ar)) f.name = info->name;
    }
    frames.push_back(std::move(f));
  }
  // The runtime library's own frames at the top stand for the one library
  // function the script called: the outermost of them stays.
  size_t lead = 0;
  while (lead < frames.size() && frames[lead].native) ++lead;
  size_t skip = lead >= 2 ? lead - 1 : 0;
  frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(skip));
  lua_createtable(L, int(frames.size()), 0);  // the functions, held weakly
  int fns = lua_gettop(L);
  for (size_t i = 0; i < frames.size(); ++i) {
    lua_pushvalue(L, base + 1 + int(skip + i));
    lua_rawseti(L, fns, int(i + 1));
  }
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, fns);
  void* mem = lua_newuserdata(L, detail::kUserdataHeader + sizeof(RecordedFrames));
  auto* h = static_cast<detail::UserdataHeader*>(mem);
  h->tag = 0;
  h->magic = kUserdataMagic;
  h->destroy = nullptr;
  new (static_cast<char*>(mem) + detail::kUserdataHeader) RecordedFrames(std::move(frames));
  h->destroy = [](void* p) { static_cast<RecordedFrames*>(p)->~RecordedFrames(); };
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, userdata_gc);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, fns);
  lua_setfenv(L, -2);
  int ud = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).failures_ref);
  lua_pushthread(L);
  lua_pushvalue(L, ud);
  lua_rawset(L, -3);
  lua_settop(L, 1);
  return 1;
}

// The record of thread L1, pushed (its userdata) and returned; nullptr and
// nothing pushed when L1 has none.
const RecordedFrames* push_record(lua_State* L, lua_State* L1) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).failures_ref);
  lua_pushthread(L1);
  if (L1 != L) lua_xmove(L1, L, 1);
  lua_rawget(L, -2);
  lua_remove(L, -2);
  if (lua_type(L, -1) != LUA_TUSERDATA) {
    lua_pop(L, 1);
    return nullptr;
  }
  auto* h = static_cast<detail::UserdataHeader*>(lua_touserdata(L, -1));
  return reinterpret_cast<const RecordedFrames*>(reinterpret_cast<char*>(h) + detail::kUserdataHeader);
}

std::string recorded_text(const RecordedFrames& frames, int level) {
  std::string s;
  for (size_t i = size_t(std::max(level, 0)); i < frames.size(); ++i) {
    const RecordedFrame& f = frames[i];
    if (f.native) continue;
    s += f.short_src;
    if (f.currentline > 0) s += ':' + std::to_string(f.currentline);
    if (!f.name.empty()) s += " function " + f.name;
    s += '\n';
  }
  return s;
}

// The number of levels scripts see on L1's stack. Every coroutine's body
// runs inside the runtime library's wrapper and its xpcall (see `body`
// there), two levels below the body's own that Luau's coroutines do not
// have.
int script_depth(lua_State* L1) {
  const int depth = stack_depth(L1);
  const bool main = lua_pushthread(L1) == 1;
  lua_pop(L1, 1);
  return main ? depth : std::max(depth - 2, 0);
}

// The optional leading thread argument of the debug functions.
lua_State* thread_arg(lua_State* L, int* arg) {
  if (lua_type(L, 1) == LUA_TTHREAD) {
    *arg = 2;
    return lua_tothread(L, 1);
  }
  *arg = 1;
  return L;
}

// debug.info's answers for one function, from what the runtime tells of it.
struct FrameFacts {
  bool native = false;
  std::string short_src, name;
  int line = -1;
  const FunctionInfo* info = nullptr;
};

int push_info(lua_State* L, const char* opts, const FrameFacts& f, int fn_idx) {
  int results = 0;
  for (const char* o = opts; *o; ++o) {
    switch (*o) {
      case 's': lua_pushstring(L, f.native ? "[C]" : f.short_src.c_str()); break;
      case 'l': lua_pushinteger(L, f.native ? -1 : f.line); break;
      case 'n': lua_pushlstring(L, f.name.data(), f.name.size()); break;
      case 'a':
        lua_pushinteger(L, f.info ? f.info->params : 0);
        lua_pushboolean(L, f.info ? f.info->vararg : 1);
        ++results;
        break;
      case 'f': lua_pushvalue(L, fn_idx); break;
    }
    ++results;
  }
  return results;
}

int f_debug_info(lua_State* L) {
  int arg;
  lua_State* L1 = thread_arg(L, &arg);
  const char* opts = luaL_checkstring(L, arg + 1);
  bool seen[26] = {};
  for (const char* o = opts; *o; ++o) {
    if (!std::strchr("slnaf", *o)) luaL_argerror(L, arg + 1, "invalid option");
    if (seen[*o - 'a']) luaL_argerror(L, arg + 1, "duplicate option");
    seen[*o - 'a'] = true;
  }
  FrameFacts facts;
  lua_Debug ar;
  if (lua_isfunction(L, arg)) {
    lua_pushvalue(L, arg);
    lua_getinfo(L, ">Sn", &ar);
    facts.native = std::strcmp(ar.what, "C") == 0 || internal_source(ar);
    facts.short_src = ar.short_src;
    facts.line = ar.linedefined;
    facts.info = facts.native ? nullptr : function_info(L, ar);
    if (facts.native) facts.name = builtin_name(L, arg);
    else if (facts.info) facts.name = facts.info->name;
    return push_info(L, opts, facts, arg);
  }
  int level = int_arg(L, arg);
  luaL_argcheck(L, level >= 0, arg, "level can't be negative");
  if (L1 != L) {
    if (const RecordedFrames* rec = push_record(L, L1)) {
      if (size_t(level) >= rec->size()) return 0;
      const RecordedFrame& f = (*rec)[size_t(level)];
      facts.native = f.native;
      facts.short_src = f.short_src;
      facts.name = f.name;
      facts.line = f.currentline;
      if (!f.native) facts.info = function_info(L, f.source.c_str(), f.linedefined, f.lastlinedefined);
      lua_getfenv(L, -1);
      lua_rawgeti(L, -1, level + 1);
      return push_info(L, opts, facts, lua_gettop(L));
    }
  }
  if (level >= script_depth(L1) || !lua_getstack(L1, level, &ar)) return 0;
  lua_getinfo(L1, "Slnf", &ar);
  if (L1 != L) lua_xmove(L1, L, 1);
  int fn = lua_gettop(L);
  facts.native = std::strcmp(ar.what, "C") == 0 || internal_source(ar);
  facts.short_src = ar.short_src;
  facts.line = ar.currentline;
  facts.info = facts.native ? nullptr : function_info(L, ar);
  if (facts.info) facts.name = facts.info->name;
  if (facts.native) {
    facts.name = builtin_name(L, fn);
    if (facts.name.empty() && ar.name) facts.name = ar.name;
  }
  return push_info(L, opts, facts, fn);
}

int f_traceback(lua_State* L) {
  int arg;
  lua_State* L1 = thread_arg(L, &arg);
  // A message that is neither a string nor a number comes back unchanged.
  if (!lua_isnoneornil(L, arg) && !lua_isstring(L, arg)) {
    lua_pushvalue(L, arg);
    return 1;
  }
  int level = opt_int_arg(L, arg + 1, L1 == L ? 1 : 0);
  std::string s;
  if (!lua_isnoneornil(L, arg)) {
    size_t l;
    const char* m = lua_tolstring(L, arg, &l);
    s.assign(m, l);
    s += '\n';
  }
  const RecordedFrames* rec = L1 != L ? push_record(L, L1) : nullptr;
  s += rec ? recorded_text(*rec, level) : stack_text(L1, level);
  lua_pushlstring(L, s.data(), s.size());
  return 1;
}

// ---- error values -------------------------------------------------------------

int error_tostring(lua_State* L) {
  const VmError* e = error_value_at(L, 1);
  std::string t = e ? e->text() : std::string("error");
  lua_pushlstring(L, t.data(), t.size());
  return 1;
}

}  // namespace

int userdata_gc(lua_State* L) {
  // Only blocks this layer made start with its header: any other userdata
  // (a buffer, a proxy) must not be read as one.
  if (lua_type(L, 1) != LUA_TUSERDATA || lua_objlen(L, 1) < detail::kUserdataHeader) return 0;
  auto* h = static_cast<detail::UserdataHeader*>(lua_touserdata(L, 1));
  if (h->magic != kUserdataMagic && h->magic != kNativeMagic) return 0;
  if (h->destroy) {
    h->destroy(reinterpret_cast<char*>(h) + detail::kUserdataHeader);
    h->destroy = nullptr;
  }
  return 0;
}

std::string chunk_label(std::string_view name) {
  // As the runtime shortens chunk names in its own messages.
  constexpr size_t kMax = 45;
  size_t nl = name.find('\n');
  bool cut = nl != std::string_view::npos || name.size() > kMax;
  std::string_view shown = name.substr(0, std::min({nl, name.size(), kMax}));
  std::string s = "[string \"";
  s += shown;
  if (cut) s += "...";
  s += "\"]";
  return s;
}

namespace {
void add_frame(lua_State* L, lua_Debug& ar, std::string& s) {
  lua_getinfo(L, "Sl", &ar);
  if (internal_source(ar) || std::strcmp(ar.what, "C") == 0) return;
  s += ar.short_src;
  if (ar.currentline > 0) {
    s += ':';
    s += std::to_string(ar.currentline);
  }
  const FunctionInfo* info = function_info(L, ar);
  if (info && !info->name.empty()) {
    s += " function ";
    s += info->name;
  }
  s += '\n';
}
}  // namespace

std::string stack_text(lua_State* L, int level) {
  // Deep stacks show their first and last frames only: walking every level
  // of a runaway recursion would take long.
  constexpr int kHead = 10, kTail = 11;
  std::string s;
  lua_Debug ar;
  // No stack is deeper than this; a larger level shows nothing.
  if (level > (1 << 24)) return s;
  int lv = std::max(level, 0);
  for (; lv < level + kHead && lua_getstack(L, lv, &ar); ++lv) add_frame(L, ar, s);
  if (!lua_getstack(L, lv, &ar)) return s;
  int lo = stack_depth(L) - 1;  // the last level
  int first_tail = std::max(lv, lo - kTail + 1);
  if (first_tail > lv) s += "...\n";
  for (int t = first_tail; t <= lo && lua_getstack(L, t, &ar); ++t) add_frame(L, ar, s);
  return s;
}

void push_error_value(lua_State* L, VmError error) {
  void* mem = lua_newuserdata(L, detail::kUserdataHeader + sizeof(VmError));
  auto* h = static_cast<detail::UserdataHeader*>(mem);
  h->tag = uint32_t(kErrorTag);
  h->magic = kUserdataMagic;
  h->destroy = nullptr;
  void* payload = static_cast<char*>(mem) + detail::kUserdataHeader;
  new (payload) VmError(std::move(error));
  h->destroy = [](void* p) { static_cast<VmError*>(p)->~VmError(); };
  VmState& st = state_of(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, st.errmt_ref);
  lua_setmetatable(L, -2);
}

const VmError* error_value_at(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA) return nullptr;
  auto* h = static_cast<detail::UserdataHeader*>(lua_touserdata(L, idx));
  if (!h || lua_objlen(L, idx) < detail::kUserdataHeader || h->magic != kUserdataMagic ||
      h->tag != uint32_t(kErrorTag) || !h->destroy)
    return nullptr;
  return reinterpret_cast<const VmError*>(reinterpret_cast<char*>(h) + detail::kUserdataHeader);
}

bool metafield(lua_State* L, int idx, const char* event) {
  const int tag = inline_tag_at(L, idx);
  if (tag < 0) return luaL_getmetafield(L, idx, event) != 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_of(L).userdata_types[size_t(tag)].metatable_ref);
  lua_getfield(L, -1, event);
  lua_remove(L, -2);
  if (!lua_isnil(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

void push_text(lua_State* L, int idx) {
  if (idx < 0) idx = lua_gettop(L) + idx + 1;
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER: {
      std::string s;
      append_number_text(s, lua_tonumber(L, idx));
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case LUA_TSTRING:
      lua_pushvalue(L, idx);
      return;
    case LUA_TNIL:
      lua_pushliteral(L, "nil");
      return;
    case LUA_TBOOLEAN:
      lua_pushstring(L, lua_toboolean(L, idx) ? "true" : "false");
      return;
    case kLuaTypeCdata: {
      if (inline_tag_at(L, idx) >= 0) break;
      const float* v = static_cast<const float*>(lua_topointer(L, idx));
      std::string s;
      for (int i = 0; i < 3; ++i) {
        if (i) s += ", ";
        append_number_text(s, double(v[i]));
      }
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    default:
      break;
  }
  if (metafield(L, idx, "__tostring")) {
    lua_pushvalue(L, idx);
    {
      NativeDepth depth(L);
      lua_call(L, 1, 1);
    }
    if (!lua_isstring(L, -1) || lua_type(L, -1) == LUA_TNUMBER) {
      if (lua_type(L, -1) == LUA_TNUMBER) {
        push_text(L, -1);
        lua_remove(L, -2);
        return;
      }
      luaL_error(L, "'__tostring' must return a string");
    }
    return;
  }
  const char* what = lua_typename(L, lua_type(L, idx));
  if (is_buffer(L, idx)) what = "buffer";
  push_pointer_text(L, what, lua_topointer(L, idx));
}

int cdata_type_id(lua_State* L, int idx) {
  const auto* data = static_cast<const unsigned char*>(lua_topointer(L, idx));
  uint16_t id = 0;
  std::memcpy(&id, data - state_of(L).cdata_id_offset, sizeof id);
  return id;
}

int inline_tag_at(lua_State* L, int idx) {
  if (lua_type(L, idx) != kLuaTypeCdata) return -1;
  VmState& s = state_of(L);
  if (!s.has_inline_types) return -1;
  const int id = cdata_type_id(L, idx);
  for (size_t tag = 0; tag < s.userdata_types.size(); ++tag)
    if (s.userdata_types[tag].ctype_id == id) return int(tag);
  return -1;
}

Kind kind_at(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL: return Kind::Nil;
    case LUA_TBOOLEAN: return Kind::Boolean;
    case LUA_TLIGHTUSERDATA: return Kind::LightUserdata;
    case LUA_TNUMBER: return Kind::Number;
    case LUA_TSTRING: return Kind::String;
    case LUA_TTABLE: return Kind::Table;
    case LUA_TFUNCTION: return Kind::Function;
    case LUA_TTHREAD: return Kind::Thread;
    case kLuaTypeCdata: return inline_tag_at(L, idx) >= 0 ? Kind::Userdata : Kind::Vector;
    case LUA_TUSERDATA:
      if (is_buffer(L, idx)) return Kind::Buffer;
      if (error_value_at(L, idx)) return Kind::Error;
      return Kind::Userdata;
    default: return Kind::Nil;
  }
}

void push_c_library(lua_State* L) {
  lua_createtable(L, 0, 24);
  auto set = [&](const char* name, lua_CFunction f) {
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, name);
  };
  set("num2str", f_num2str);
  set("reserve", f_reserve);
  set("tostring", f_tostring);
  set("print", f_print);
  set("tonumber", f_tonumber);
  set("format", f_format);
  set("concat", f_concat);
  set("split", f_split);
  set("pack", lib_pack);
  set("packsize", lib_packsize);
  set("unpack", lib_unpack);
  set("noise", lib_noise);
  set("debug_info", f_debug_info);
  set("traceback", f_traceback);
  set("record_failure", f_record_failure);
  set("weak_made", [](lua_State* L) -> int {
    state_of(L).weak_tables = true;
    return 0;
  });
  push_lib_utf8(L);
  lua_setfield(L, -2, "utf8");
  push_lib_buffer(L);
  lua_setfield(L, -2, "buffer");
  push_lib_pattern(L);
  lua_setfield(L, -2, "pattern");

  // The metatable of error values.
  VmState& st = state_of(L);
  lua_createtable(L, 0, 4);
  lua_pushcfunction(L, userdata_gc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, error_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pushliteral(L, "error");
  lua_setfield(L, -2, "__type");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  st.errmt_ref = luaL_ref(L, LUA_REGISTRYINDEX);

  // Failed coroutines and their recorded frames (see record_failure).
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  st.failures_ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace hv::luau
