#include "json/text/json_quote.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/text/utf8.h"

namespace hv::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Eight bytes that all stand for themselves: printable ASCII other than a
// quote or a backslash. Long texts are mostly such runs.
bool all_plain(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const auto has_zero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
  // Below 0x20 or from 0x80: subtracting 0x20 borrows into, or starts with, the high bit.
  const bool control_or_high = (((x - kOnes * 0x20) | x) & kHigh) != 0;
  return !control_or_high && !has_zero(x ^ (kOnes * '"')) && !has_zero(x ^ (kOnes * '\\'));
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_json_escaped(out, text);
  out.push_back('"');
}

void append_json_escaped(std::string& out, std::string_view text) {
  // Room for the text and a few escapes up front: a whole document's text
  // is quoted in one go when it goes to a language server.
  out.reserve(out.size() + text.size() + text.size() / 8);
  // Bytes that stand for themselves, looked up rather than compared.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
  }();
  const char* p = text.data();
  const char* end = p + text.size();
  const char* run = p;
  const auto two = [&](char a, char b) {
    const char pair[2] = {a, b};
    out.append(pair, 2);
  };
  for (; p != end; ++p) {
    while (end - p >= 8 && all_plain(p)) p += 8;
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p);
    if (kPlain[c]) continue;
    if (c >= 0x80) {
      // JSON text is UTF-8; a stray byte would make the document unreadable.
      char32_t cp;
      const std::size_t n = decode_utf8(text, static_cast<std::size_t>(p - text.data()), cp);
      if (n != 0) {
        p += n - 1;
        continue;
      }
      out.append(run, static_cast<std::size_t>(p - run));
      out.append("\xEF\xBF\xBD", 3);
      run = p + 1;
      continue;
    }
    out.append(run, static_cast<std::size_t>(p - run));
    switch (c) {
      case '"': two('\\', '"'); break;
      case '\\': two('\\', '\\'); break;
      case '\b': two('\\', 'b'); break;
      case '\f': two('\\', 'f'); break;
      case '\n': two('\\', 'n'); break;
      case '\r': two('\\', 'r'); break;
      case '\t': two('\\', 't'); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

}  // namespace hv::json
