// Search over the index: every word a substring of the entry's title or
// text, ranked, with a snippet around the first match. The hits are kept
// until the normalised search text changes.

#include <algorithm>

#include "code/text/unicode.h"
#include "editor/docs/docs_pages.h"
#include "platform/text/white_space.h"

namespace hv::editor {

// Steps by whole characters, so white space of several bytes also separates words. Blank or empty
// text gives no words, and no piece is ever empty.
std::vector<std::string> search_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    code::TextChar ch = code::char_at(text, i);
    if (is_white_space(ch.c)) {
      i += ch.len;
      continue;
    }
    std::size_t start = i;
    while (i < text.size()) {
      code::TextChar c = code::char_at(text, i);
      if (is_white_space(c.c)) break;
      i += c.len;
    }
    words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

namespace {

// True for an empty word list; search_docs returns before ranking in that case.
bool contains_all(std::string_view haystack, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& w) { return haystack.find(w) != std::string_view::npos; });
}

// UTF-8 bytes of the form 10xxxxxx carry on a character begun earlier, so a cut just before one
// would split it.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Byte position of the `count`th character of `text`, or none past its end.
std::optional<std::size_t> char_position(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t n = 0; n < count; ++n) {
    if (i >= text.size()) return std::nullopt;
    i += code::char_at(text, i).len;
  }
  return i <= text.size() ? std::optional(i) : std::nullopt;
}

// Expects `lower` to be the lower-cased `text`. When the words match only in the title, nothing is
// found here and the snippet starts at the beginning of the text.
std::string make_snippet(std::string_view text, std::string_view lower, const std::vector<std::string>& words) {
  std::size_t first = std::string_view::npos;
  // npos is the largest value, so a word missing from the text never wins the minimum.
  for (const std::string& w : words) first = std::min(first, lower.find(w));
  std::size_t g = 0;
  if (first != std::string_view::npos) {
    // Lower-casing can change a character's byte length (Ⱥ takes 2 bytes, ⱥ 3), so the match is
    // carried over to `text` as a count of characters, not as a byte offset.
    std::size_t count = 0;
    for (std::size_t i = 0; i < first; i += code::char_at(lower, i).len) ++count;
    g = char_position(text, count).value_or(0);
  }
  // The window runs from 30 bytes before the match to 60 after its start, and both ends then move
  // outwards to a character boundary. A match at byte 100 shows bytes 70 to 160; one at byte 10
  // starts at 0.
  std::size_t from = g < 30 ? 0 : g - 30;
  while (from > 0 && is_continuation(text[from])) --from;
  std::size_t to = std::min(g + 60, text.size());
  while (to < text.size() && is_continuation(text[to])) ++to;
  std::string out;
  if (from > 0) out += "...";
  std::string joined;
  // Line breaks and runs of spaces become single spaces, so the snippet reads as one line.
  for (const std::string& piece : search_words(text.substr(from, to - from))) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  out += joined;
  if (to < text.size()) out += "...";
  return out;
}

}  // namespace

std::string normalise_search_text(std::string_view text) { return code::lower_case(trim_white_space(text)); }

const std::vector<DocsSearchHit>& search_docs(DocsView& view) {
  std::string normal = normalise_search_text(view.search_text);
  // The normalised text alone is the cache key, so the index is read again only after that text
  // changes. The returned reference is to view.hits, which the next recomputation refills.
  if (normal == view.hits_text) return view.hits;
  view.hits_text = normal;
  view.hits.clear();
  std::vector<std::string> words = search_words(normal);
  if (words.empty()) return view.hits;
  struct Ranked {
    int rank;
    std::size_t entry;
    DocsSearchHit hit;
  };
  std::vector<Ranked> ranked;
  for (std::size_t e = 0; e < view.index.size(); ++e) {
    const DocsIndexEntry& entry = view.index[e];
    std::string title = code::lower_case(entry.title);
    std::string text = code::lower_case(entry.text);
    // Each word may match in either place, so one word can come from the title and another from
    // the text.
    bool all = std::all_of(words.begin(), words.end(), [&](const std::string& w) {
      return title.find(w) != std::string::npos || text.find(w) != std::string::npos;
    });
    if (!all) continue;
    // Rank 0 is an entry without an anchor whose page title has all the words, 1 an entry whose
    // own title has them all, 2 any other match.
    int rank = 2;
    if (!entry.anchor && entry.page < view.pages.size() &&
        contains_all(code::lower_case(view.pages[entry.page].title), words))
      rank = 0;
    else if (contains_all(title, words))
      rank = 1;
    ranked.push_back({rank, e, {entry.title, make_snippet(entry.text, text, words), entry.anchor, entry.page}});
  }
  // Index order breaks ties within a rank: (1, 4) comes before (2, 0), and (2, 0) before (2, 3).
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return std::pair(a.rank, a.entry) < std::pair(b.rank, b.entry); });
  for (Ranked& r : ranked) view.hits.push_back(std::move(r.hit));
  return view.hits;
}

}  // namespace hv::editor
