/*
 * Turns a text into the body of a quoted TOML string and back. Writing first replaces invalid
 * UTF-8, so its loop can go byte by byte; reading tries the short escapes, then the hex ones, and
 * otherwise keeps the backslash.
 */
#include "platform/text/toml_escape.h"

#include <cstdio>

#include "platform/text/utf8.h"

namespace hv {

std::string toml_escape(std::string_view text, TomlQuotes quotes) {
  std::string out;
  for (char ch : lossy_utf8(text)) {
    // As unsigned values, the bytes of multi-byte characters are 0x80 or more, so they miss the
    // control range and are copied.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        if (quotes == TomlQuotes::Escape) out += "\\\"";
        break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  return out;
}

namespace {

// The character of `digits` hex digits at `at`, when they all are digits
// and name a scalar value.
bool hex_char(std::string_view body, std::size_t at, std::size_t digits, char32_t& cp) {
  if (at + digits > body.size()) return false;
  cp = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    const char c = body[i];
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      return false;
    // Eight hex digits fill exactly 32 bits, so cp cannot overflow.
    cp = cp * 16 + static_cast<char32_t>(v);
  }
  return cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF);
}

}  // namespace

std::string toml_unescape(std::string_view body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '\\' || i + 1 == body.size()) {
      out.push_back(body[i]);
      continue;
    }
    const char next = body[i + 1];
    // Zero means no short escape matched; none of them yields a zero byte.
    char plain = 0;
    switch (next) {
      case '\\': plain = '\\'; break;
      case '"': plain = '"'; break;
      case 'b': plain = '\b'; break;
      case 't': plain = '\t'; break;
      case 'n': plain = '\n'; break;
      case 'f': plain = '\f'; break;
      case 'r': plain = '\r'; break;
      default: break;
    }
    if (plain) {
      out.push_back(plain);
      ++i;
      continue;
    }
    const std::size_t digits = next == 'u' ? 4 : next == 'U' ? 8 : 0;
    char32_t cp = 0;
    if (digits && hex_char(body, i + 2, digits, cp)) {
      append_utf8(out, cp);
      i += 1 + digits;
      continue;
    }
    // Only the backslash is used up; the character after it is copied on the next pass.
    out.push_back('\\');
  }
  return out;
}

}  // namespace hv
