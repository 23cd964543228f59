/*
 * Lowers text one UTF-8 character at a time through a table of code point runs, and maps a byte
 * position in the lowered text back to a character count in the original.
 */
#include "play/commands/text_fold.h"

#include <algorithm>

#include "platform/text/utf8.h"

namespace hv::play {

namespace {

char32_t lower_char(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp;
  const detail::LowerRun* end = detail::kLowerRuns + detail::kLowerRunCount;
  // Finds the first run starting after cp, so the one before it is the only candidate; the table
  // must be sorted by `first`. With step 2, every second code point in a run is left as it is.
  const detail::LowerRun* run = std::upper_bound(detail::kLowerRuns, end, static_cast<std::uint32_t>(cp),
                                                 [](std::uint32_t c, const detail::LowerRun& r) { return c < r.first; });
  if (run == detail::kLowerRuns) return cp;
  --run;
  if (cp > run->last || (cp - run->first) % run->step != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int64_t>(cp) + run->delta);
}

}  // namespace

namespace {

// Appends the lower case of the character at text[i]; the index after it.
std::size_t append_lower(std::string& out, std::string_view text, std::size_t i) {
  char32_t cp = 0;
  const std::size_t n = hv::decode_utf8(text, i, cp);
  if (n == 0) {
    out += text[i];
    return i + 1;
  }
  if (cp == 0x130)  // the one letter whose lower case is two characters
    out += "i\xCC\x87";
  else
    hv::append_utf8(out, lower_char(cp));
  return i + n;
}

}  // namespace

std::string lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) i = append_lower(out, text, i);
  return out;
}

// Lowers again until the output passes the limit. "İx" lowers to 3 + 1 bytes, so 3 gives 1 and 2
// gives 0.
std::size_t chars_before_lowered(std::string_view text, std::size_t lowered_bytes) {
  std::string out;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size();) {
    i = append_lower(out, text, i);
    if (out.size() > lowered_bytes) break;
    ++chars;
  }
  return chars;
}

}  // namespace hv::play
