// string.pack, string.packsize and string.unpack. A format is first read
// into a list of fields (kind, width, byte order, alignment); packing and
// unpacking then walk that list. Widths are Luau's: short 2 bytes, int 4,
// long 8, size_t 4, lua_Integer (j) 4. Sizes in a format stop growing where
// Luau's do, below its largest string (2^30 bytes).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "luau/runtime/library.h"

namespace hv::luau {
namespace {

constexpr int kWidestInteger = 16;  // bytes an "i<n>" or "s<n>" may ask for
constexpr int kNativeAlign = 8;     // what a bare "!" sets
constexpr int kDefaultIntWidth = 4;
constexpr int kSizeWidth = 4;  // "T", and the default length prefix of "s"
constexpr int kLuaIntegerWidth = 4;  // "j" and "J"
constexpr long long kMaxString = 1 << 30;

enum class FieldKind : uint8_t {
  Signed,    // b h i l j
  Unsigned,  // B H I L J T
  Float,     // f
  Double,    // d n
  Fixed,     // c<n>: exactly n bytes of text
  Counted,   // s<n>: a length of n bytes, then the text
  Zero,      // z: text ending in a zero byte
  Padding,   // x: one zero byte
  Align,     // X<op>: padding up to op's alignment
};

struct Field {
  FieldKind kind;
  bool big_endian;
  int width;  // bytes of the value (Counted: of its length); 0 for z and X
  int align;  // the offset this field starts at is a multiple of it
};

bool takes_value(FieldKind k) { return k != FieldKind::Padding && k != FieldKind::Align; }

// Reads the format text into fields. Errors name the format's fault as the
// scripts expect to see it.
class FormatReader {
 public:
  FormatReader(lua_State* L, std::string_view text) : L_(L), text_(text) {}

  std::vector<Field> read() {
    std::vector<Field> fields;
    while (at_ < text_.size()) {
      char option = text_[at_++];
      Field f{FieldKind::Padding, big_endian_, 0, 1};
      if (!field_for(option, f)) continue;
      if (f.kind == FieldKind::Align) {
        // X takes the alignment of the option after it, which adds nothing
        // else.
        Field next{FieldKind::Padding, big_endian_, 0, 1};
        if (at_ >= text_.size() || !field_for(text_[at_++], next) || next.kind == FieldKind::Fixed || next.width == 0)
          luaL_argerror(L_, 1, "invalid next option for option 'X'");
        f.width = 0;
        f.align = alignment(next.width);
      } else if (f.kind != FieldKind::Fixed) {
        f.align = alignment(f.width);
      }
      fields.push_back(f);
    }
    return fields;
  }

 private:
  // Fills `f` for a field option; false for the options that only change
  // the state (byte order, alignment, spaces).
  bool field_for(char option, Field& f) {
    f.big_endian = big_endian_;
    switch (option) {
      case 'b': return set(f, FieldKind::Signed, 1);
      case 'B': return set(f, FieldKind::Unsigned, 1);
      case 'h': return set(f, FieldKind::Signed, 2);
      case 'H': return set(f, FieldKind::Unsigned, 2);
      case 'i': return set(f, FieldKind::Signed, width_or(kDefaultIntWidth));
      case 'I': return set(f, FieldKind::Unsigned, width_or(kDefaultIntWidth));
      case 'l': return set(f, FieldKind::Signed, 8);
      case 'j': return set(f, FieldKind::Signed, kLuaIntegerWidth);
      case 'L': return set(f, FieldKind::Unsigned, 8);
      case 'J': return set(f, FieldKind::Unsigned, kLuaIntegerWidth);
      case 'T': return set(f, FieldKind::Unsigned, kSizeWidth);
      case 'f': return set(f, FieldKind::Float, 4);
      case 'd':
      case 'n': return set(f, FieldKind::Double, 8);
      case 's': return set(f, FieldKind::Counted, width_or(kSizeWidth));
      case 'z': return set(f, FieldKind::Zero, 0);
      case 'x': return set(f, FieldKind::Padding, 1);
      case 'X': return set(f, FieldKind::Align, 0);
      case 'c': {
        long long n = number();
        if (n < 0) luaL_error(L_, "missing size for format option 'c'");
        return set(f, FieldKind::Fixed, int(n));
      }
      case '<':
      case '=': big_endian_ = false; return false;
      case '>': big_endian_ = true; return false;
      case '!': max_align_ = width_or(kNativeAlign); return false;
      case ' ': return false;
      default: luaL_error(L_, "invalid format option '%c'", option);
    }
    return false;
  }

  static bool set(Field& f, FieldKind kind, int width) {
    f.kind = kind;
    f.width = width;
    return true;
  }

  // The digits at the reading position, or -1 when there are none. A size
  // may be as large as Luau's largest string; anything larger is refused.
  long long number() {
    if (at_ >= text_.size() || !digit_at(at_)) return -1;
    long long n = 0;
    do {
      n = n * 10 + (text_[at_++] - '0');
    } while (at_ < text_.size() && digit_at(at_) && n <= kMaxString);
    if (n > kMaxString) luaL_error(L_, "size specifier is too large");
    return n;
  }

  bool digit_at(size_t i) const { return text_[i] >= '0' && text_[i] <= '9'; }

  int width_or(int fallback) {
    long long n = number();
    if (n < 0) n = fallback;
    if (n < 1 || n > kWidestInteger)
      luaL_error(L_, "integral size (%d) out of limits [1,%d]", int(n), kWidestInteger);
    return int(n);
  }

  // Fields align to their own width, capped by the "!" setting; a width of
  // one or less needs nothing.
  int alignment(int width) {
    int a = width < max_align_ ? width : max_align_;
    if (a <= 1) return 1;
    if ((a & (a - 1)) != 0) luaL_argerror(L_, 1, "format asks for alignment not power of 2");
    return a;
  }

  lua_State* L_;
  std::string_view text_;
  size_t at_ = 0;
  bool big_endian_ = false;
  int max_align_ = 1;
};

std::vector<Field> read_format(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  std::string_view text(s, len);
  // A zero byte ends the format.
  return FormatReader(L, text.substr(0, text.find('\0'))).read();
}

size_t padding_at(size_t offset, int align) { return (size_t(align) - offset % size_t(align)) % size_t(align); }

// Integers are written byte by byte from the low end; bytes beyond the
// eighth repeat the sign.
void put_integer(std::string& out, uint64_t value, int width, bool big_endian, bool negative) {
  unsigned char bytes[kWidestInteger];
  for (int k = 0; k < width; ++k) {
    unsigned char b = k < 8 ? (unsigned char)(value >> (8 * k)) : (negative ? 0xFF : 0x00);
    bytes[big_endian ? width - 1 - k : k] = b;
  }
  out.append(reinterpret_cast<const char*>(bytes), size_t(width));
}

// The low eight bytes of the integer at `p`.
uint64_t get_integer(const char* p, int width, bool big_endian) {
  uint64_t value = 0;
  for (int k = 0; k < width && k < 8; ++k) {
    auto b = (unsigned char)p[big_endian ? width - 1 - k : k];
    value |= uint64_t(b) << (8 * k);
  }
  return value;
}

template <class T>
void put_float(std::string& out, T value, bool big_endian) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  if (big_endian) std::reverse(bytes, bytes + sizeof(T));
  out.append(bytes, sizeof(T));
}

template <class T>
T get_float(const char* p, bool big_endian) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, p, sizeof(T));
  if (big_endian) std::reverse(bytes, bytes + sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

// A number argument as a 64-bit integer, fractions cut toward zero. Values
// that no 64-bit field holds are an overflow; NaN and the infinities pack
// as zero, as they always have here.
uint64_t integer_arg(lua_State* L, int arg, const Field& f, bool* negative) {
  double d = luaL_checknumber(L, arg);
  *negative = false;
  if (!std::isfinite(d)) return 0;
  d = std::trunc(d);
  const char* overflow = f.kind == FieldKind::Signed ? "integer overflow" : "unsigned overflow";
  uint64_t bits;
  if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    auto v = int64_t(d);
    *negative = v < 0;
    bits = uint64_t(v);
  } else if (f.kind == FieldKind::Unsigned && d >= 0 && d < 18446744073709551616.0) {
    bits = uint64_t(d);
  } else {
    luaL_argerror(L, arg, overflow);
    return 0;
  }
  if (f.width < 8) {
    int bits_wide = f.width * 8;
    bool fits = f.kind == FieldKind::Signed
                    ? int64_t(bits) >= -(int64_t(1) << (bits_wide - 1)) && int64_t(bits) < (int64_t(1) << (bits_wide - 1))
                    : bits < (uint64_t(1) << bits_wide);
    if (!fits) luaL_argerror(L, arg, overflow);
  }
  return bits;
}

}  // namespace

int lib_pack(lua_State* L) {
  std::vector<Field> fields = read_format(L);
  std::string out;
  int arg = 1;
  for (const Field& f : fields) {
    size_t pad = padding_at(out.size(), f.align);
    // The result grows outside the runtime's allocator: it stays within the
    // memory limit piece by piece ("c" asks for any size).
    check_room(L, out.size() + pad + size_t(f.width));
    out.append(pad, '\0');
    if (takes_value(f.kind)) ++arg;
    switch (f.kind) {
      case FieldKind::Signed:
      case FieldKind::Unsigned: {
        bool negative;
        uint64_t v = integer_arg(L, arg, f, &negative);
        put_integer(out, v, f.width, f.big_endian, negative && f.kind == FieldKind::Signed);
        break;
      }
      case FieldKind::Float: put_float(out, float(luaL_checknumber(L, arg)), f.big_endian); break;
      case FieldKind::Double: put_float(out, double(luaL_checknumber(L, arg)), f.big_endian); break;
      case FieldKind::Fixed: {
        std::string_view s = text_arg(L, arg);
        luaL_argcheck(L, s.size() <= size_t(f.width), arg, "string longer than given size");
        out.append(s);
        out.append(size_t(f.width) - s.size(), '\0');
        break;
      }
      case FieldKind::Counted: {
        std::string_view s = text_arg(L, arg);
        luaL_argcheck(L, f.width >= 8 || s.size() < (uint64_t(1) << (8 * f.width)), arg,
                      "string length does not fit in given size");
        put_integer(out, s.size(), f.width, f.big_endian, false);
        check_room(L, out.size() + s.size());
        out.append(s);
        break;
      }
      case FieldKind::Zero: {
        std::string_view s = text_arg(L, arg);
        luaL_argcheck(L, s.find('\0') == std::string_view::npos, arg, "string contains zeros");
        check_room(L, out.size() + s.size() + 1);
        out.append(s);
        out += '\0';
        break;
      }
      case FieldKind::Padding: out += '\0'; break;
      case FieldKind::Align: break;
    }
  }
  charge(L, double(out.size()) / kCopiedBytesPerCheckpoint);
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

int lib_packsize(lua_State* L) {
  std::vector<Field> fields = read_format(L);
  size_t total = 0;
  for (const Field& f : fields) {
    luaL_argcheck(L, f.kind != FieldKind::Counted && f.kind != FieldKind::Zero, 1, "variable-length format");
    size_t size = padding_at(total, f.align) + size_t(f.width);
    luaL_argcheck(L, total <= size_t(kMaxString) - size, 1, "format result too large");
    total += size;
  }
  lua_pushinteger(L, lua_Integer(total));
  return 1;
}

int lib_unpack(lua_State* L) {
  std::vector<Field> fields = read_format(L);
  std::string_view data = text_arg(L, 2);
  lua_Integer init = opt_int_arg(L, 3, 1);
  // Positions count from 1 (0 stands for 1); negative ones from the end,
  // negated without overflow (the smallest integer has no positive twin).
  size_t pos = 0;
  bool inside = true;
  if (init < 0) {
    uint64_t back = uint64_t(0) - uint64_t(init);
    inside = back <= data.size();
    if (inside) pos = data.size() - size_t(back);
  } else if (init > 0) {
    inside = uint64_t(init) - 1 <= data.size();
    if (inside) pos = size_t(init) - 1;
  }
  luaL_argcheck(L, inside, 3, "initial position out of string");
  int results = 0;
  for (const Field& f : fields) {
    size_t pad = padding_at(pos, f.align);
    if (pad + size_t(f.width) > data.size() - pos) luaL_argerror(L, 2, "data string too short");
    pos += pad;
    const char* p = data.data() + pos;
    pos += size_t(f.width);
    if (!takes_value(f.kind)) continue;
    luaL_checkstack(L, 2, "too many results");
    ++results;
    if ((f.kind == FieldKind::Signed || f.kind == FieldKind::Unsigned || f.kind == FieldKind::Counted) &&
        f.width > 8) {
      // Bytes beyond the eighth must only extend the value.
      uint64_t low = get_integer(p, f.width, f.big_endian);
      bool negative = f.kind == FieldKind::Signed && int64_t(low) < 0;
      for (int k = 8; k < f.width; ++k) {
        auto b = (unsigned char)p[f.big_endian ? f.width - 1 - k : k];
        if (b != (negative ? 0xFF : 0x00)) luaL_error(L, "%d-byte integer does not fit into Lua Integer", f.width);
      }
    }
    switch (f.kind) {
      case FieldKind::Signed: {
        uint64_t v = get_integer(p, f.width, f.big_endian);
        if (f.width < 8) {
          uint64_t sign = uint64_t(1) << (8 * f.width - 1);
          v = (v ^ sign) - sign;  // extends the sign bit upwards
        }
        lua_pushnumber(L, double(int64_t(v)));
        break;
      }
      case FieldKind::Unsigned: lua_pushnumber(L, double(get_integer(p, f.width, f.big_endian))); break;
      case FieldKind::Float: lua_pushnumber(L, double(get_float<float>(p, f.big_endian))); break;
      case FieldKind::Double: lua_pushnumber(L, get_float<double>(p, f.big_endian)); break;
      case FieldKind::Fixed: lua_pushlstring(L, p, size_t(f.width)); break;
      case FieldKind::Counted: {
        uint64_t len = get_integer(p, f.width, f.big_endian);
        luaL_argcheck(L, len <= data.size() - pos, 2, "data string too short");
        lua_pushlstring(L, data.data() + pos, size_t(len));
        pos += size_t(len);
        break;
      }
      case FieldKind::Zero: {
        size_t end = data.find('\0', pos);
        luaL_argcheck(L, end != std::string_view::npos, 2, "unfinished string for format 'z'");
        lua_pushlstring(L, data.data() + pos, end - pos);
        pos = end + 1;
        break;
      }
      case FieldKind::Padding:
      case FieldKind::Align: break;
    }
  }
  charge(L, double(pos) / kCopiedBytesPerCheckpoint);
  lua_pushinteger(L, lua_Integer(pos + 1));
  return results + 1;
}

}  // namespace hv::luau
