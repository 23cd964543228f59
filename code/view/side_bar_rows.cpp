// The texts of the side bar's rows; no drawing here.

#include <algorithm>

#include "code/text/positions.h"
#include "code/view/side_bar_views.h"

namespace hv::code {
namespace {

constexpr std::string_view kEllipsis = "\u2026";

bool is_space(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The first character of `text` and its length in bytes.
std::pair<char32_t, std::size_t> first_char(std::string_view text) {
  const auto b = static_cast<unsigned char>(text[0]);
  // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) counts as one byte,
  // so a caller walking the text still moves on.
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (n > text.size()) return {b, 1};
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. Each later byte then adds six bits.
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return {c, n};
}

std::string_view trim_leading_space(std::string_view s) {
  while (!s.empty()) {
    const auto [c, n] = first_char(s);
    if (!is_space(c)) break;
    s.remove_prefix(n);
  }
  return s;
}

}  // namespace

SearchHitText search_hit_text(std::string_view line, uint64_t column, uint64_t query_chars) {
  const uint64_t n = char_count(line);
  // Columns count from 1, and 0 is taken as 1. A column past the line's end is held to its end,
  // which leaves the match empty.
  const uint64_t s = std::min(column == 0 ? 0 : column - 1, n);
  const uint64_t from = s >= 16 ? s - 16 : 0;
  const uint64_t match_end = std::min(s + query_chars, n);
  const std::size_t b_from = byte_of_char(line, from), b_s = byte_of_char(line, s), b_end = byte_of_char(line, match_end);
  SearchHitText out;
  // At s = 16 the piece starts at character 0 and nothing is left out, so the ellipsis begins at
  // 17. Column 21 gives s = 20 and from = 4: an ellipsis, then characters 4 to 19 with their
  // leading space trimmed.
  if (s >= 17) out.before = kEllipsis;
  out.before += trim_leading_space(line.substr(b_from, b_s - b_from));
  out.match = line.substr(b_s, b_end - b_s);
  out.after = line.substr(b_end);
  return out;
}

std::optional<SearchStatus> search_status(const CodeWorkspace& w) {
  // The order decides what shows: an error hides any count, and "No results" needs a query that
  // was sent.
  if (w.search_error) return SearchStatus{*w.search_error, StatusTone::Error};
  if (!w.search_query_sent) return std::nullopt;
  if (w.search_hits.empty()) return SearchStatus{"No results for " + *w.search_query_sent, StatusTone::Faint};
  // "results" stays plural: one hit reads "1 results in 1 file".
  return SearchStatus{std::to_string(w.search_hits.size()) + (w.search_truncated ? "+" : "") + " results in " +
                          std::to_string(w.search_files) + (w.search_files == 1 ? " file" : " files"),
                      StatusTone::Secondary};
}

std::string_view note_first_line(std::string_view text) {
  std::string_view first = text.substr(0, text.find('\n'));
  // The carriage return goes only when a line feed followed it; one that ends the whole text
  // stays.
  if (first.size() < text.size() && !first.empty() && first.back() == '\r') first.remove_suffix(1);
  return first;
}

std::string note_place_text(const Note& note) {
  if (note.detached) return "Detached: its code is gone";
  std::string out = "Line " + std::to_string(note.line);
  if (!note.author.empty()) out += "  " + note.author;
  return out;
}

std::string extension_command_tip(const ExtensionCommand& c) { return c.about.empty() ? "Run " + c.name : c.about; }

}  // namespace hv::code
