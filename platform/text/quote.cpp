/*
 * Decodes a text one character at a time and writes it between quotes, as a short escape, a braced
 * hex escape or its own bytes. A binary search in a table of code point ranges decides which
 * characters need the hex form.
 */
#include "platform/text/quote.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace hv {
namespace {

// Digits come out lowest first, so they are buffered and written backwards. Eight slots hold any
// 32-bit value, and the do-while gives zero its one digit.
void append_brace_escape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789abcdef";
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kHex[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (n > 0) out += buf[--n];
  out += '}';
}

}  // namespace

bool detail::is_hidden(char32_t cp) {
  // The ranges must be sorted and must not overlap: only the last one starting at or before cp can
  // then contain it.
  const CodeRange* first = kHiddenRanges;
  const CodeRange* last = kHiddenRanges + kHiddenRangeCount;
  const CodeRange* it = std::upper_bound(first, last, static_cast<std::uint32_t>(cp),
                                         [](std::uint32_t c, const CodeRange& r) { return c < r.first; });
  if (it == first) return false;
  --it;
  return cp <= it->last;
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_utf8(text, i, cp);
    if (n == 0) {
      append_brace_escape(out, 0xFFFD);
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (detail::is_hidden(cp)) {
          append_brace_escape(out, cp);
        } else {
          out.append(text.data() + i, n);
        }
    }
    i += n;
  }
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_quoted(out, text);
  return out;
}

}  // namespace hv
