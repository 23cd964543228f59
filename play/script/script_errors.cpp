/*
 * Turns a raw VM error into a line with advice by searching its text for known phrases. The checks
 * run in a fixed order: an existing hint, then an exceeded budget, then use of nil, then a
 * misspelt name, and the first that applies decides the hint. For a misspelt name, the word after
 * the phrase is cut out character by character and compared with the API reference rows. The
 * matching depends on the exact wording of messages made elsewhere, such as "unknown variable " in
 * the index lookup, so both sides must change together.
 */
#include "play/script/script_errors.h"

#include <locale.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

#include "json/names/suggest.h"
#include "play/script/api_reference.h"
#include "play/script/call_budget.h"

namespace hv::play {
namespace {

constexpr std::string_view kApiHint = "the api command lists every script function, method and property";

// Decodes the UTF-8 character at `p` (a stray byte counts as itself).
char32_t decode(std::string_view s, std::size_t& p) {
  unsigned char c = (unsigned char)s[p];
  int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // The last byte of the sequence sits at p + n, so one cut off by the end of the text counts as a
  // single byte, as ASCII does. `p` moves on in every branch, which the callers' loops rely on to
  // end.
  if (n <= 0 || p + std::size_t(n) >= s.size()) {
    ++p;
    return c;
  }
  // The mask keeps the lead byte's payload bits: for C3 A9, n is 1, C3 & 1F gives 3, and (3 << 6)
  // | 29 gives E9.
  char32_t cp = c & (0x3F >> n);
  for (int i = 1; i <= n; ++i) {
    unsigned char b = (unsigned char)s[p + std::size_t(i)];
    if ((b & 0xC0) != 0x80) {
      ++p;
      return c;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  p += std::size_t(n) + 1;
  return cp;
}

// Letters and digits of any script, by the Unicode tables of the C library.
bool word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  // Without the locale, every character beyond ASCII counts as part of a word.
  if (!utf8) return true;
  return iswalnum_l(wint_t(c), utf8) != 0;
}

std::size_t chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t p = 0; p < s.size();) {
    decode(s, p);
    ++n;
  }
  return n;
}

}  // namespace

std::string script_error_text(const luau::VmError& error) { return error.text(); }

std::optional<std::string_view> closest_api_name(std::string_view word, ApiSearch kind) {
  // Counted in characters, so multi-byte letters do not widen the limit: 10 characters allow 3
  // edits, 2 characters still allow 1.
  std::size_t limit = std::max<std::size_t>(chars(word) / 3, 1);
  std::optional<std::string_view> best;
  std::size_t best_distance = 0;
  for (const ApiEntry& row : api_reference()) {
    bool property = row.kind == ApiKind::Property;
    if (property != (kind == ApiSearch::Property)) continue;
    std::size_t d;
    bool plural = (row.name.size() == word.size() + 1 && row.name.starts_with(word) && row.name.back() == 's') ||
                  (word.size() == row.name.size() + 1 && word.starts_with(row.name) && word.back() == 's');
    d = plural ? 1 : json::edit_distance(word, row.name);
    if (d > limit) continue;
    if (!best || d < best_distance) {
      best = row.name;
      best_distance = d;
    }
  }
  return best;
}

std::string improve_script_error(std::string text) {
  // A text that carries the api-command hint alone is hinted too: without
  // this test a second pass would append that hint again.
  if (text.find("spread the work") != std::string::npos || text.find("did you mean") != std::string::npos ||
      text.find("never set") != std::string::npos || text.find(kApiHint) != std::string::npos)
    return text;
  if (text.find("too many operations") != std::string::npos || text.find("ran longer than") != std::string::npos) {
    return text + " (one call may run about " + std::to_string(kCallOperations) + " operations or " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kCallTimeLimit).count()) +
           " seconds; spread the work over several frames)";
  }
  for (std::string_view verb : {"perform arithmetic", "compare", "index", "concatenate"}) {
    if (text.find("attempt to " + std::string(verb)) == std::string::npos) continue;
    // A matching verb without nil in the text leaves the loop, and the name markers below still
    // get their turn.
    if (text.find("nil") != std::string::npos)
      return text + " (a variable or this field that was never set is nil: give it a starting value in start(), "
                    "or test it with `x == nil` first)";
    break;
  }
  struct Marker {
    std::string_view text;
    ApiSearch kind;
  };
  constexpr Marker kMarkers[] = {{"unknown variable ", ApiSearch::Function},
                                 {"no method ", ApiSearch::Function},
                                 {" has no field ", ApiSearch::Property}};
  for (const Marker& m : kMarkers) {
    std::size_t at = text.find(m.text);
    if (at == std::string::npos) continue;
    std::size_t start = at + m.text.size(), p = start;
    while (p < text.size()) {
      std::size_t q = p;
      if (!word_char(decode(text, q))) break;
      // `p` advances only past word characters, so the character that ends the name stays out of
      // it.
      p = q;
    }
    std::string word = text.substr(start, p - start);
    if (word.empty()) return text;
    std::optional<std::string_view> name = closest_api_name(word, m.kind);
    // A name that matches a row exactly was not misspelt, so it gets the general hint alone.
    if (name && *name != word) return text + " (did you mean " + std::string(*name) + "? " + std::string(kApiHint) + ")";
    return text + " (" + std::string(kApiHint) + ")";
  }
  return text;
}

}  // namespace hv::play
