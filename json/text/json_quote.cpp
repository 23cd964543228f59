#include "json/text/json_quote.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/text/utf8.h"

namespace hv::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// The lanes of eight bytes that do not stand for themselves (below 0x20,
// from 0x80, a quote or a backslash), each marked by its high bit; the
// lowest mark is exact, as no borrow runs below the first such byte.
uint64_t special_lanes(uint64_t x) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const auto zero_lanes = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  // Below 0x20 or from 0x80: subtracting 0x20 borrows into, or starts with, the high bit.
  const uint64_t control_or_high = ((x - kOnes * 0x20) | x) & kHigh;
  return control_or_high | zero_lanes(x ^ (kOnes * '"')) | zero_lanes(x ^ (kOnes * '\\'));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_json_escaped(out, text);
  out.push_back('"');
}

void append_json_escaped(std::string& out, std::string_view text) { append_json_escaped(out, text, JsonLineForm{}); }

void append_json_escaped(std::string& out, std::string_view text, const JsonLineForm& form) {
  // Bytes that stand for themselves, looked up rather than compared.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();
  // The text is written straight into the string's own room, eight bytes
  // at a time where they stand for themselves; the room grows whenever less
  // than a step's worst is left (eight bytes stored, a line end, six for an
  // escape). Room for the text and a few escapes up front, as a whole
  // document's text is quoted in one go for a language server.
  const std::size_t step = 16 + 2 * form.spaces_per_tab + form.line_end.size();
  char* base = nullptr;
  char* w = nullptr;
  char* limit = nullptr;
  const auto grow = [&](std::size_t at_least) {
    const std::size_t used = base ? static_cast<std::size_t>(w - base) : out.size();
    const std::size_t want = std::max(used + at_least, out.size() + out.size() / 2);
    out.resize_and_overwrite(want, [](char*, std::size_t n) { return n; });
    base = out.data();
    w = base + used;
    limit = base + out.size();
  };
  grow(text.size() + text.size() / 8 + step);
  const auto room = [&](std::size_t bytes) {
    if (static_cast<std::size_t>(limit - w) < bytes) grow(bytes);
  };
  // Pieces of a few bytes: copied in place rather than by a call.
  const auto put = [&](const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) w[i] = bytes[i];
    w += n;
  };
  const char* p = text.data();
  const char* end = p + text.size();
  bool line_start = true;
  while (p != end) {
    room(step);
    if (line_start && form.spaces_per_tab > 0) {
      // Leading spaces: whole tabs' worth become "\t", the rest stay.
      std::size_t spaces = 0;
      while (p != end && *p == ' ') {
        ++p;
        if (++spaces == form.spaces_per_tab) {
          room(step);
          put("\\t", 2);
          spaces = 0;
        }
      }
      std::memset(w, ' ', spaces);
      w += spaces;
      if (p == end) break;
    }
    line_start = false;
    // Eight bytes at a time while they all stand for themselves: they are
    // stored as read, and the first that does not is found by its lane.
    bool stopped = false;
    while (end - p >= 8) {
      uint64_t x;
      std::memcpy(&x, p, 8);
      // The lanes are counted from the first byte in memory.
      const uint64_t special = special_lanes(std::endian::native == std::endian::little ? x : std::byteswap(x));
      std::memcpy(w, &x, 8);
      if (special == 0) {
        p += 8;
        w += 8;
        room(step);
        continue;
      }
      const auto lane = static_cast<std::size_t>(std::countr_zero(special) / 8);
      p += lane;
      w += lane;
      stopped = true;
      break;
    }
    if (!stopped) {
      // The tail, shorter than eight.
      while (p != end && kPlain[static_cast<unsigned char>(*p)]) *w++ = *p++;
      if (p == end) break;
    }
    const auto c = static_cast<unsigned char>(*p);
    if (c >= 0x80) {
      // JSON text is UTF-8; a stray byte would make the document unreadable.
      char32_t cp;
      std::size_t n = 0;
      if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80)
        n = 2;
      else
        n = decode_utf8(text, static_cast<std::size_t>(p - text.data()), cp);
      if (n != 0) {
        put(p, n);
        p += n;
      } else {
        put("\xEF\xBF\xBD", 3);
        ++p;
      }
      continue;
    }
    ++p;
    switch (c) {
      case '"': put("\\\"", 2); break;
      case '\\': put("\\\\", 2); break;
      case '\b': put("\\b", 2); break;
      case '\f': put("\\f", 2); break;
      case '\n':
        put(form.line_end.data(), form.line_end.size());
        line_start = true;
        break;
      case '\r': put("\\r", 2); break;
      case '\t': put("\\t", 2); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        put(esc, 6);
      }
    }
  }
  out.resize(static_cast<std::size_t>(w - base));
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

}  // namespace hv::json
