#include "code/view/document_words.h"

#include <algorithm>
#include <array>

#include "code/text/positions.h"
#include "code/text/unicode.h"
#include "code/text/words.h"

namespace hv::code {

namespace {

char folded(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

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
  std::vector<std::string> take() { return std::move(out_); }

  void piece(std::string_view p) {
    if (p.empty()) return;
    std::size_t i = 0;
    if (carrying_) {
      // The end of a word begun in an earlier piece.
      const std::size_t end = end_of_word(p, 0);
      if (match_) carry_.append(p.substr(0, end));
      if (end == p.size()) return;
      if (match_) offer(carry_);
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
        carrying_ = match_ = true;
        last_was_word_ = true;
        return;
      }
      offer(p.substr(at, end - at));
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
    if (carrying_ && match_) offer(carry_);
  }

 private:
  std::size_t find(std::string_view p, char c, std::size_t from) const {
    if (prefix_.empty() || from >= p.size()) return std::string_view::npos;
    return p.find(c, from);
  }
  void offer(std::string_view word) {
    if (full() || word.size() < prefix_.size() || word == prefix_ || char_count(word) < 3) return;
    if (word[0] >= '0' && word[0] <= '9') return;
    for (std::size_t k = 0; k < prefix_.size(); ++k)
      if (folded(word[k]) != folded(prefix_[k])) return;
    if (std::find(out_.begin(), out_.end(), word) == out_.end()) out_.emplace_back(word);
  }

  std::string_view prefix_;
  std::size_t limit_;
  char first_ = 0, other_ = 0;
  std::string carry_;
  bool carrying_ = false, match_ = false, last_was_word_ = false;
  std::vector<std::string> out_;
};

}  // namespace

std::vector<std::string> matching_words(const TextRope& text, std::string_view prefix, std::size_t limit) {
  WordScan scan(prefix, limit);
  text.scan_pieces(0, text.size(), [&](std::string_view piece) {
    scan.piece(piece);
    return !scan.full();
  });
  scan.finish();
  return scan.take();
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
