#include "code/view/document_words.h"

#include <algorithm>
#include <array>

#include "code/text/positions.h"
#include "code/workspace/document.h"
#include "code/text/unicode.h"
#include "code/text/words.h"

namespace hv::code {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// A prefix typed further: its first letters are the old one's.
bool completes_or_equals(std::string_view prefix, std::string_view old) {
  if (prefix.size() < old.size()) return false;
  for (std::size_t k = 0; k < old.size(); ++k)
    if (folded(prefix[k]) != folded(old[k])) return false;
  return true;
}

// ASCII word bytes by a table; a byte of a longer character asks Unicode.
constexpr std::array<bool, 128> kWordByte = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c)
    t[std::size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return t;
}();

// The word characters from `at` on: their end in `piece`.
std::size_t end_of_word(std::string_view piece, std::size_t at) {
  while (at < piece.size()) {
    const auto b = static_cast<unsigned char>(piece[at]);
    if (b < 0x80) {
      if (!kWordByte[b]) break;
      ++at;
      continue;
    }
    const TextChar c = char_at(piece, at);
    if (!is_word_char(c.c)) break;
    at += c.len;
  }
  return at;
}

bool starts_word(std::string_view piece, std::size_t at) {
  const auto b = static_cast<unsigned char>(piece[at]);
  return b < 0x80 ? kWordByte[b] : is_word_char(char_at(piece, at).c);
}

// Whether the character that ends at `at` (the start of another) is a word
// character.
bool word_char_before(std::string_view piece, std::size_t at) {
  std::size_t b = at - 1;
  while (b > 0 && is_continuation_byte(piece[b])) --b;
  return starts_word(piece, b);
}

// Collects the matching words of the text's pieces in order. Only where
// the prefix's first letter stands is a word looked at; a word cut by a
// piece's end is carried into the next (pieces never cut a character).
class WordScan {
 public:
  WordScan(std::string_view prefix, std::size_t limit) : prefix_(prefix), limit_(limit) {
    first_ = prefix.empty() ? '\0' : prefix[0];
    other_ = first_ >= 'a' && first_ <= 'z' ? char(first_ - 32) : first_ >= 'A' && first_ <= 'Z' ? char(first_ + 32) : first_;
  }
  bool full() const { return out_.size() >= limit_; }
  std::vector<std::pair<std::string, std::size_t>> take() { return std::move(out_); }

  // The next piece, which starts at byte `offset` of the text.
  void piece(std::string_view p, std::size_t offset) {
    offset_ = offset;
    if (p.empty()) return;
    std::size_t i = 0;
    if (carrying_) {
      // The end of a word begun in an earlier piece.
      const std::size_t end = end_of_word(p, 0);
      if (match_) carry_.append(p.substr(0, end));
      if (end == p.size()) return;
      if (match_) offer(carry_, carry_at_);
      carry_.clear();
      carrying_ = last_was_word_ = false;
      i = end;
    }
    const bool word_at_start = i == 0 && last_was_word_;
    std::size_t next_a = find(p, first_, i), next_b = other_ == first_ ? std::string_view::npos : find(p, other_, i);
    while (!full()) {
      const std::size_t at = std::min(next_a, next_b);
      if (at == std::string_view::npos) break;
      if (at == next_a) next_a = find(p, first_, at + 1);
      else next_b = find(p, other_, at + 1);
      // The second letter first: it turns most places away at once.
      if (prefix_.size() > 1 && at + 1 < p.size() && folded(p[at + 1]) != folded(prefix_[1])) continue;
      if (at == 0 ? word_at_start : word_char_before(p, at)) continue;  // inside a word
      const std::size_t end = end_of_word(p, at);
      if (end == p.size()) {
        carry_.assign(p.substr(at));
        carry_at_ = offset_ + at;
        carrying_ = match_ = true;
        last_was_word_ = true;
        return;
      }
      offer(p.substr(at, end - at), offset_ + at);
      if (next_a < end) next_a = find(p, first_, end);
      if (next_b < end) next_b = find(p, other_, end);
    }
    // A word that reaches the piece's end, whatever its letter: the next
    // piece must not take its rest for a word of its own.
    last_was_word_ = word_char_before(p, p.size());
    if (last_was_word_ && !carrying_) {
      carrying_ = true;
      match_ = false;
    }
  }
  void finish() {
    if (carrying_ && match_) offer(carry_, carry_at_);
  }

 private:
  std::size_t find(std::string_view p, char c, std::size_t from) const {
    if (prefix_.empty() || from >= p.size()) return std::string_view::npos;
    return p.find(c, from);
  }
  void offer(std::string_view word, std::size_t at) {
    if (full() || !completes(word, prefix_)) return;
    if (std::none_of(out_.begin(), out_.end(), [&](const auto& w) { return w.first == word; })) out_.emplace_back(word, at);
  }

  std::string_view prefix_;
  std::size_t limit_;
  char first_ = 0, other_ = 0;
  std::string carry_;
  std::size_t carry_at_ = 0, offset_ = 0;
  bool carrying_ = false, match_ = false, last_was_word_ = false;
  std::vector<std::pair<std::string, std::size_t>> out_;  // each word and where it first stands
};

// The matching words of a text and where each first stands.
std::vector<std::pair<std::string, std::size_t>> scan_words(const TextRope& text, std::string_view prefix,
                                                            std::size_t limit) {
  WordScan scan(prefix, limit);
  std::size_t offset = 0;
  text.scan_pieces(0, text.size(), [&](std::string_view piece) {
    scan.piece(piece, offset);
    offset += piece.size();
    return !scan.full();
  });
  scan.finish();
  return scan.take();
}

// A completion looks for this many words at most when it keeps them for
// the next keystroke.
constexpr std::size_t kKeptWords = 256;

}  // namespace

bool completes(std::string_view word, std::string_view prefix) {
  if (word.size() < prefix.size() || word == prefix || char_count(word) < 3) return false;
  if (word[0] >= '0' && word[0] <= '9') return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (folded(word[k]) != folded(prefix[k])) return false;
  return true;
}

std::vector<std::string> matching_words(const TextRope& text, std::string_view prefix, std::size_t limit) {
  std::vector<std::string> out;
  for (auto& [word, at] : scan_words(text, prefix, limit)) out.push_back(std::move(word));
  return out;
}

namespace {

// The line all edits since a version touched, when they touched one line
// and no other, kept its place and added none: typing within a line.
std::optional<uint64_t> one_line_typed(const CodeDocument& d, uint64_t since) {
  const auto edits = d.edits_since(since);
  if (!edits) return std::nullopt;
  std::optional<uint64_t> line;
  for (auto it = edits->first; it != edits->second; ++it) {
    if (it->lines.size() != 1) return std::nullopt;
    const LineChange& c = it->lines.front();
    if (c.first != c.old_last || c.new_first != c.new_last || c.first != c.new_first || (line && *line != c.first))
      return std::nullopt;
    line = c.first;
  }
  return line;
}

}  // namespace

std::vector<std::string> CompletionWords::matching(const CodeDocument& d, std::string_view prefix, std::size_t limit) {
  const bool same_text = of_.valid && of_.path == d.path && of_.text_serial == d.text_serial;
  bool kept = false;
  if (same_text && complete_ && prefix_.size() >= 2 && completes_or_equals(prefix, prefix_)) {
    if (of_.version == d.version) kept = true;  // the same text: the longer prefix only filters
    else if (const std::optional<uint64_t> line = one_line_typed(d, of_.version)) kept = narrowed(d, prefix, *line);
  }
  if (!kept) {
    // Looked for afresh: every match up to a bound, and where each first stands.
    found_.clear();
    std::vector<std::pair<std::string, std::size_t>> all = scan_words(d.text, prefix, kKeptWords);
    complete_ = all.size() < kKeptWords;
    for (auto& [word, at] : all) found_.push_back({std::move(word), d.text.line_of_byte(at)});
  }
  of_ = {d.path, d.text_serial, d.version, true};
  prefix_ = prefix;
  std::vector<std::string> out;
  for (const Found& f : found_) {
    if (out.size() >= limit) break;
    if (completes(f.word, prefix)) out.push_back(f.word);
  }
  return out;
}

bool CompletionWords::narrowed(const CodeDocument& d, std::string_view prefix, uint64_t line) {
  // The words the typed line holds now; a word that first stood there and
  // is gone may stand further on, which only a whole look can find.
  const std::string text = d.text.line_text(line);
  std::vector<std::string> here;
  for (std::string_view w : completion_words(text))
    if (completes(w, prefix)) here.emplace_back(w);
  std::vector<Found> kept;
  for (Found& f : found_) {
    if (!completes(f.word, prefix)) continue;
    const bool in_line = std::find(here.begin(), here.end(), f.word) != here.end();
    if (f.line == line && !in_line) return false;
    if (f.line < line || !in_line) kept.push_back(std::move(f));
  }
  // The line's words stand where the line does, after those of the lines before it.
  const auto at = std::find_if(kept.begin(), kept.end(), [&](const Found& f) { return f.line > line; });
  std::vector<Found> fresh;
  for (std::string& w : here)
    if (std::none_of(kept.begin(), at, [&](const Found& f) { return f.word == w; })) fresh.push_back({std::move(w), line});
  kept.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  found_ = std::move(kept);
  return true;
}

std::vector<std::string_view> completion_words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0, chars = 0;
  auto finish = [&](std::size_t end) {
    const std::string_view word = line.substr(start, end - start);
    if (chars >= 3 && !(word[0] >= '0' && word[0] <= '9') && std::find(out.begin(), out.end(), word) == out.end())
      out.push_back(word);
    chars = 0;
  };
  for (std::size_t i = 0; i < line.size();) {
    const TextChar t = char_at(line, i);
    if (is_word_char(t.c)) {
      if (chars++ == 0) start = i;
    } else if (chars > 0) {
      finish(i);
    }
    i += t.len;
  }
  if (chars > 0) finish(line.size());
  return out;
}

}  // namespace hv::code
