#include "json/text/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/text/utf8.h"

namespace hv::json {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Non-zero when any of the 8 bytes is a quote, a backslash, a control
// character or a non-ASCII byte. May flag extra bytes after a real one.
inline std::uint64_t special_bytes(std::uint64_t w) {
  auto zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  std::uint64_t quote = zero(w ^ (kOnes * '"'));
  std::uint64_t slash = zero(w ^ (kOnes * '\\'));
  std::uint64_t ctrl = (w - kOnes * 0x20) & ~w & kHighs;
  return quote | slash | ctrl | (w & kHighs);
}

inline int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a number token outside the 64-bit float range: whether it is too large
// rather than too small, from the decimal exponent of its first significant
// digit. Worked out from the digits so that no library call (whose reading
// of the decimal point may follow the process's locale) is involved.
bool beyond_largest(const char* p, const char* end) {
  if (*p == '-') ++p;
  long long whole_digits = 0;  // digits before the point, leading zeros dropped
  long long zeros_after_point = 0;
  bool significant = false;
  for (; p != end && *p >= '0' && *p <= '9'; ++p) {
    if (significant || *p != '0') {
      significant = true;
      ++whole_digits;
    }
  }
  if (p != end && *p == '.') {
    for (++p; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (significant) continue;
      if (*p == '0') {
        ++zeros_after_point;
      } else {
        significant = true;
      }
    }
  }
  long long exponent = 0;
  bool negative = false;
  if (p != end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    for (; p != end && *p >= '0' && *p <= '9'; ++p) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (*p - '0');
    }
  }
  if (negative) exponent = -exponent;
  long long magnitude = whole_digits > 0 ? exponent + whole_digits - 1 : exponent - zeros_after_point - 1;
  return magnitude > 0;
}

constexpr const char* kControlInString = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";

}  // namespace

TextReader::TextReader(std::string_view text, Failure& failure)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), fail_(failure) {}

int TextReader::peek() {
  while (p_ != end_) {
    char c = *p_;
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++p_;
  }
  return -1;
}

bool TextReader::fail_at(std::size_t pos, std::string message) {
  fail_.message = std::move(message);
  fail_.pos = pos;
  return false;
}

bool TextReader::fail_here(std::string message) { return fail_at(index(), std::move(message)); }

bool TextReader::fail_peek(std::string message) {
  return fail_at(std::min(text().size(), index() + 1), std::move(message));
}

bool TextReader::enter() {
  if (--depth_left_ == 0) {
    ++depth_left_;
    return fail_peek("recursion limit exceeded");
  }
  return true;
}

bool TextReader::parse_ident(const char* rest) {
  for (; *rest; ++rest) {
    if (p_ == end_) return fail_here("EOF while parsing a value");
    if (*p_++ != *rest) return fail_here("expected ident");
  }
  return true;
}

// Bytes that are not UTF-8 are noted and passed over; the string is refused
// at its closing quote, so a fault the scan meets first (the end of the
// text, a control character, a bad escape) is the one reported.
bool TextReader::parse_string(std::string_view& out) {
  ++p_;  // the opening quote
  const char* start = p_;
  bool bad_utf8 = false;
  for (;;) {
    while (end_ - p_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p_, 8);
      if (special_bytes(w)) break;
      p_ += 8;
    }
    if (p_ == end_) return fail_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      ++p_;
      return !bad_utf8 || fail_here(kInvalidCodePoint);
    }
    if (c == '\\') return parse_string_slow(start, bad_utf8, out);
    if (c < 0x20) {
      ++p_;
      return fail_here(kControlInString);
    }
    if (c >= 0x80) {
      char32_t cp;
      std::size_t n = decode_utf8(text(), index(), cp);
      if (n == 0) {
        bad_utf8 = true;
        n = 1;
      }
      p_ += n;
      continue;
    }
    ++p_;
  }
}

bool TextReader::parse_string_slow(const char* start, bool bad_utf8, std::string_view& out) {
  scratch_.assign(start, p_);
  for (;;) {
    const char* run = p_;
    while (p_ != end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    scratch_.append(run, p_);
    if (p_ == end_) return fail_here("EOF while parsing a string");
    unsigned char c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      ++p_;
      out = scratch_;
      return !bad_utf8 || fail_here(kInvalidCodePoint);
    }
    if (c == '\\') {
      ++p_;
      if (!parse_escape()) return false;
      continue;
    }
    if (c < 0x20) {
      ++p_;
      return fail_here(kControlInString);
    }
    char32_t cp;
    std::size_t n = decode_utf8(text(), index(), cp);
    if (n == 0) {
      bad_utf8 = true;
      n = 1;
    }
    scratch_.append(p_, n);
    p_ += n;
  }
}

bool TextReader::parse_hex4(std::uint32_t& out) {
  if (end_ - p_ < 4) {
    p_ = end_;
    return fail_here("EOF while parsing a string");
  }
  out = 0;
  for (int i = 0; i < 4; ++i) {
    int v = hex_value(static_cast<unsigned char>(*p_++));
    if (v < 0) return fail_here("invalid escape");
    out = (out << 4) | static_cast<std::uint32_t>(v);
  }
  return true;
}

bool TextReader::parse_escape() {
  if (p_ == end_) return fail_here("EOF while parsing a string");
  char c = *p_++;
  switch (c) {
    case '"': scratch_ += '"'; return true;
    case '\\': scratch_ += '\\'; return true;
    case '/': scratch_ += '/'; return true;
    case 'b': scratch_ += '\b'; return true;
    case 'f': scratch_ += '\f'; return true;
    case 'n': scratch_ += '\n'; return true;
    case 'r': scratch_ += '\r'; return true;
    case 't': scratch_ += '\t'; return true;
    case 'u': break;
    default: return fail_here("invalid escape");
  }
  std::uint32_t cp;
  if (!parse_hex4(cp)) return false;
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    for (char want : {'\\', 'u'}) {
      if (p_ == end_) return fail_here("EOF while parsing a string");
      if (*p_++ != want) return fail_here("unexpected end of hex escape");
    }
    std::uint32_t low;
    if (!parse_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(scratch_, static_cast<char32_t>(cp));
  return true;
}

bool TextReader::parse_number(Number& out) {
  const char* start = p_;
  bool negative = false;
  if (*p_ == '-') {
    negative = true;
    ++p_;
  }
  if (p_ == end_) return fail_here("EOF while parsing a value");
  unsigned char c = static_cast<unsigned char>(*p_++);
  std::uint64_t v = 0;
  bool overflow = false;
  if (c == '0') {
    if (p_ != end_ && *p_ >= '0' && *p_ <= '9') return fail_peek("invalid number");
  } else if (c >= '1' && c <= '9') {
    v = c - '0';
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
      unsigned d = static_cast<unsigned>(*p_ - '0');
      if (v > (UINT64_MAX - d) / 10) overflow = true;
      v = v * 10 + d;
      ++p_;
    }
  } else {
    return fail_here("invalid number");
  }
  bool real = false;
  bool zero = v == 0 && !overflow;  // every digit so far is 0
  if (p_ != end_ && *p_ == '.') {
    real = true;
    ++p_;
    if (p_ == end_) return fail_peek("EOF while parsing a value");
    if (*p_ < '0' || *p_ > '9') return fail_peek("invalid number");
    for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_) zero = zero && *p_ == '0';
  }
  if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
    real = true;
    ++p_;
    bool shrinks = false;
    if (p_ != end_ && (*p_ == '+' || *p_ == '-')) shrinks = *p_++ == '-';
    if (p_ == end_) return fail_peek("EOF while parsing a value");
    if (*p_ < '0' || *p_ > '9') return fail_peek("invalid number");
    // A growing exponent is refused at the digit that takes it past the
    // 32-bit integer range, where the value is already beyond any double.
    std::int64_t exponent = 0;
    for (; p_ != end_ && *p_ >= '0' && *p_ <= '9'; ++p_) {
      exponent = std::min<std::int64_t>(exponent * 10 + (*p_ - '0'), std::int64_t{INT32_MAX} + 1);
      if (exponent > INT32_MAX && !shrinks && !zero) {
        ++p_;
        return fail_here("number out of range");
      }
    }
  }
  if (!real && !overflow) {
    if (!negative) {
      out = Number::pos(v);
      return true;
    }
    // -0 and integers below the 64-bit range become floats.
    if (v != 0 && v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
      out = Number::neg(static_cast<std::int64_t>(0 - v));
      return true;
    }
  }
  return parse_float(start, out);
}

bool TextReader::parse_float(const char* start, Number& out) {
  double d = 0;
  auto res = std::from_chars(start, p_, d);
  if (res.ec == std::errc::result_out_of_range) {
    // Either too large (refused) or too small (becomes zero).
    if (beyond_largest(start, p_)) return fail_here("number out of range");
    d = *start == '-' ? -0.0 : 0.0;
  }
  if (std::isinf(d)) return fail_here("number out of range");
  out = Number::real(d);
  return true;
}

bool TextReader::read_scalar(Scalar& out) {
  int c = peek();
  out = Scalar{};
  switch (c) {
    case -1: return fail_peek("EOF while parsing a value");
    case 'n':
      ++p_;
      out.kind = Kind::Null;
      return parse_ident("ull");
    case 't':
      ++p_;
      out.kind = Kind::Bool;
      out.boolean = true;
      return parse_ident("rue");
    case 'f':
      ++p_;
      out.kind = Kind::Bool;
      return parse_ident("alse");
    case '"':
      out.kind = Kind::String;
      return parse_string(out.text);
    case '[': out.kind = Kind::Array; return true;
    case '{': out.kind = Kind::Object; return true;
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        if (!parse_number(out.number)) return false;
        out.kind = out.number.kind;
        return true;
      }
      return fail_peek("expected value");
  }
}

bool TextReader::parse_value(Value& out) {
  int c = peek();
  if (c == '[') return parse_array(out);
  if (c == '{') return parse_object(out);
  Scalar s;
  if (!read_scalar(s)) return false;
  switch (s.kind) {
    case Kind::Null: out = Value(); break;
    case Kind::Bool: out = Value(s.boolean); break;
    case Kind::String: out = Value(s.text); break;
    default: out = Value(s.number); break;
  }
  return true;
}

bool TextReader::skip_value() {
  Value ignored;
  return parse_value(ignored);
}

// Callers that looked first pass here too: a text that is not an object
// (the empty text included) is refused before the cursor moves.
bool TextReader::begin_object() {
  const int c = peek();
  if (c != '{') return fail_peek(c < 0 ? "EOF while parsing a value" : "expected `{`");
  if (!enter()) return false;
  ++p_;
  return true;
}

bool TextReader::next_key(bool& first, bool& more, std::string_view& key) {
  int c = peek();
  if (c == '}') {
    more = false;
    return true;
  }
  if (first) {
    first = false;
    if (c < 0) return fail_peek("EOF while parsing an object");
  } else if (c == ',') {
    ++p_;
    c = peek();
  } else {
    return fail_peek(c < 0 ? "EOF while parsing an object" : "expected `,` or `}`");
  }
  if (c == '"') {
    more = true;
    return parse_string(key);
  }
  if (c == '}') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing a value");
  return fail_peek("key must be a string");
}

bool TextReader::colon() {
  int c = peek();
  if (c == ':') {
    ++p_;
    return true;
  }
  return fail_peek(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

bool TextReader::end_object() {
  int c = peek();
  if (c == '}') {
    ++p_;
    leave();
    return true;
  }
  if (c == ',') return fail_peek("trailing comma");
  if (c < 0) return fail_peek("EOF while parsing an object");
  return fail_peek("trailing characters");
}

bool TextReader::begin_array() {
  const int c = peek();
  if (c != '[') return fail_peek(c < 0 ? "EOF while parsing a value" : "expected `[`");
  if (!enter()) return false;
  ++p_;
  return true;
}

bool TextReader::next_element(bool& first, bool& more) {
  int c = peek();
  if (c == ']') {
    more = false;
    return true;
  }
  if (first) {
    first = false;
    if (c < 0) return fail_peek("EOF while parsing a list");
  } else if (c == ',') {
    ++p_;
    c = peek();
    if (c == ']') return fail_peek("trailing comma");
  } else {
    return fail_peek(c < 0 ? "EOF while parsing a list" : "expected `,` or `]`");
  }
  if (c < 0) return fail_peek("EOF while parsing a value");
  more = true;
  return true;
}

bool TextReader::end_array() {
  int c = peek();
  if (c == ']') {
    ++p_;
    leave();
    return true;
  }
  if (c == ',') {
    ++p_;
    return fail_peek(peek() == ']' ? "trailing comma" : "trailing characters");
  }
  if (c < 0) return fail_peek("EOF while parsing a list");
  return fail_peek("trailing characters");
}

bool TextReader::parse_array(Value& out) {
  if (!begin_array()) return false;
  std::size_t base = values_.size();
  bool first = true;
  for (;;) {
    bool more = false;
    if (!next_element(first, more)) break;
    if (!more) {
      ++p_;
      leave();
      out = ValueBuilder::array_from(values_.data() + base, values_.size() - base);
      values_.resize(base);
      return true;
    }
    Value item;
    if (!parse_value(item)) break;
    values_.push_back(std::move(item));
  }
  values_.resize(base);
  return false;
}

bool TextReader::parse_object(Value& out) {
  if (!begin_object()) return false;
  std::size_t base = members_.size();
  bool first = true;
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!next_key(first, more, key)) break;
    if (!more) {
      ++p_;
      leave();
      out = ValueBuilder::object_from(members_.data() + base, members_.size() - base);
      members_.resize(base);
      return true;
    }
    Member m{Value(key), Value()};
    if (!colon() || !parse_value(m.value)) break;
    members_.push_back(std::move(m));
  }
  members_.resize(base);
  return false;
}

bool TextReader::finish() {
  if (peek() >= 0) return fail_peek("trailing characters");
  return true;
}

std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t pos) {
  pos = std::min(pos, text.size());
  std::size_t line_start = 0;
  std::size_t line = 1;
  for (std::size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, pos - line_start};
}

std::string describe(std::string_view text, const Failure& failure) {
  if (failure.pos == Failure::kNoPos) return failure.message;
  auto [line, column] = line_column(text, failure.pos);
  return failure.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

Result<Value> parse(std::string_view text) {
  Failure failure;
  TextReader reader(text, failure);
  Value out;
  if (!reader.parse_value(out) || !reader.finish()) return fail(describe(text, failure));
  return out;
}

}  // namespace hv::json
