/*
 * Turns one line of inline markup into formatted runs. The line is first decoded into characters,
 * and a pass from its end backwards notes where the next possible marker stands. A second pass
 * then walks forwards, gathers text in a pending string and keeps the open bold, strike and italic
 * state. Pending text takes the state held when it is flushed, so a flush has to come before a
 * change of state and before a code span or link is added.
 */
#include "ui/markdown/markdown_inline.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::ui {

namespace {

// Lies beyond the last Unicode code point, so it equals no real character; it stands for the
// places outside the line, and in italic_ for no open italics.
constexpr char32_t kNoChar = 0xFFFFFFFF;

bool is_ascii_punctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

// Letters and digits: ASCII ones, and beyond ASCII every character outside
// the white space, Latin-1 symbol and general punctuation ranges.
bool is_word_char(char32_t c) {
  // Without this test the value would pass the ranges below and count as a letter, and an
  // underscore at the end of a line could not close italics.
  if (c == kNoChar) return false;
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (is_white_space(c)) return false;
  if (c <= 0xBF || c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  return true;
}

bool is_space_char(char32_t c) { return c != kNoChar && is_white_space(c); }

// What the scan asks to find further on in the line.
enum class InlineAhead : uint8_t { PairStar, PairUnderscore, PairTilde, CloseStar, CloseUnderscore, LinkMiddle, CloseParen };
constexpr std::size_t kInlineAheadCount = 7;

// The line as characters with their byte offsets, so that the scan can look
// one character back and ahead, and for each place the nearest place at or
// after it where each thing it looks ahead for stands: every question about
// the rest of the line is answered at once, so no line costs more than its
// length, however much unmatched markup it holds.
struct InlineChars {
  std::string_view text;
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;  // one more than chars: the end
  std::array<std::vector<uint32_t>, kInlineAheadCount> nearest;

  explicit InlineChars(std::string_view line) : text(line) {
    std::size_t i = 0;
    while (i < line.size()) {
      char32_t c = 0xFFFD;
      std::size_t n = decode_utf8(line, i, c);
      if (n == 0) n = 1;
      chars.push_back(c);
      offsets.push_back(i);
      i += n;
    }
    offsets.push_back(line.size());
    const auto n = static_cast<uint32_t>(chars.size());
    for (auto& list : nearest) list.assign(n + 1, n);
    // Going backwards lets each place take over the answer of its right neighbour and replace it
    // if the marker stands here; the extra entry at n, meaning none, serves the last character. In
    // `a**b**` the PairStar list reads 1, 1, 4, 4, 4, 6, 6.
    for (uint32_t k = n; k-- > 0;) {
      for (auto& list : nearest) list[k] = list[k + 1];
      const auto at_k = static_cast<std::ptrdiff_t>(k);
      const char32_t c = chars[k], next = at(at_k + 1), prev = at(at_k - 1);
      auto mark = [&](InlineAhead what) { nearest[static_cast<std::size_t>(what)][k] = k; };
      if (c == '*' && next == '*') mark(InlineAhead::PairStar);
      if (c == '_' && next == '_') mark(InlineAhead::PairUnderscore);
      if (c == '~' && next == '~') mark(InlineAhead::PairTilde);
      // A closing marker follows something other than white space and is the last of its run; an
      // underscore also may not have a word character next, so the one in `a_b` closes nothing.
      const bool closes = prev != kNoChar && !is_space_char(prev) && next != c;
      if (c == '*' && closes) mark(InlineAhead::CloseStar);
      if (c == '_' && closes && !is_word_char(next)) mark(InlineAhead::CloseUnderscore);
      if (c == ']' && next == '(') mark(InlineAhead::LinkMiddle);
      if (c == ')') mark(InlineAhead::CloseParen);
    }
  }
  // The nearest place at or after `from` where `what` stands.
  std::optional<std::size_t> ahead(InlineAhead what, std::size_t from) const {
    const auto& list = nearest[static_cast<std::size_t>(what)];
    // Callers ask from i + 2, which can lie past the extra entry, so the bound is tested before
    // the list is read.
    if (from >= chars.size() || list[from] >= chars.size()) return std::nullopt;
    return list[from];
  }
  std::size_t size() const { return chars.size(); }
  char32_t at(std::ptrdiff_t i) const {
    return i < 0 || static_cast<std::size_t>(i) >= chars.size() ? kNoChar : chars[static_cast<std::size_t>(i)];
  }
  std::string_view slice(std::size_t from, std::size_t to) const {
    return text.substr(offsets[from], offsets[to] - offsets[from]);
  }
  // The first place at or after `from` where `n` copies of `c` stand in a row.
  std::optional<std::size_t> find_run(std::size_t from, char32_t c, std::size_t n) const {
    for (std::size_t i = from; i + n <= chars.size(); ++i) {
      std::size_t k = 0;
      while (k < n && chars[i + k] == c) ++k;
      if (k == n) return i;
    }
    return std::nullopt;
  }
};

class InlineScan {
 public:
  InlineScan(RichText& job, FontWeight weight, float size, const MarkdownStyle& style)
      : job_(job), weight_(weight), size_(size), style_(style) {}

  void run(const InlineChars& s);

 private:
  RichFormat state_format() const {
    RichFormat f;
    f.family = ui_font_family(bold_ ? FontWeight::Semibold : weight_);
    f.size = size_;
    f.colour = style_.text;
    f.italics = italic_ != kNoChar;
    f.strike = strike_;
    return f;
  }
  void flush() {
    job_.append(pending_, state_format());
    pending_.clear();
  }
  void plain(const InlineChars& s, std::size_t i) { pending_.append(s.slice(i, i + 1)); }

  RichText& job_;
  FontWeight weight_;
  float size_;
  const MarkdownStyle& style_;
  std::string pending_;
  bool bold_ = false;
  bool strike_ = false;
  char32_t italic_ = kNoChar;
};

void InlineScan::run(const InlineChars& s) {
  std::size_t i = 0;
  // Set when the first of a pair was shown as typed: the second is then
  // judged as a single character.
  bool as_single = false;
  while (i < s.size()) {
    const bool single = std::exchange(as_single, false);
    const auto at = static_cast<std::ptrdiff_t>(i);
    const char32_t c = s.chars[i];
    const char32_t prev = s.at(at - 1);
    const char32_t next = s.at(at + 1);

    if (c == '\\') {
      // `\*` gives a bare star that is stepped over and so opens or closes nothing; before a
      // letter or at the end of the line the backslash itself is shown.
      if (next != kNoChar && is_ascii_punctuation(next)) {
        plain(s, i + 1);
        i += 2;
      } else {
        plain(s, i);
        ++i;
      }
      continue;
    }

    if (c == '`') {
      std::size_t n = 0;
      while (i + n < s.size() && s.chars[i + n] == '`') ++n;
      // Two opening backticks need two to close, so ``a`b`` yields a`b as code.
      const auto close = s.find_run(i + n, '`', n);
      if (!close) {
        pending_.append(s.slice(i, i + n));
        i += n;
        continue;
      }
      std::string_view span = s.slice(i + n, *close);
      // One space on either side is dropped, which lets a span begin or end with a backtick; a
      // span of a single space keeps it.
      if (span.size() >= 2 && span.front() == ' ' && span.back() == ' ') span = span.substr(1, span.size() - 2);
      flush();
      // Starts from a fresh format, so open bold, italics or strike do not reach the code, yet
      // they go on after it.
      RichFormat code;
      code.family = FontFamily::Monospace;
      code.size = size_ - 0.5f;
      code.colour = style_.text;
      code.background = style_.code_fill;
      job_.append(span, code);
      i = *close + n;
      continue;
    }

    if (c == '~' && next == '~') {
      // An open strike ends at the next pair whatever stands around it; opening needs a character
      // other than white space right after and another pair further on.
      if (strike_) {
        flush();
        strike_ = false;
        i += 2;
      } else if (!is_space_char(s.at(at + 2)) && s.at(at + 2) != kNoChar && s.ahead(InlineAhead::PairTilde, i + 2)) {
        flush();
        strike_ = true;
        i += 2;
      } else {
        plain(s, i);
        ++i;
      }
      continue;
    }

    if ((c == '*' || c == '_') && next == c && !single) {
      if (bold_) {
        if (prev == kNoChar || is_space_char(prev)) {
          plain(s, i);
          ++i;
        } else {
          flush();
          bold_ = false;
          i += 2;
        }
        continue;
      }
      const char32_t after = s.at(at + 2);
      if (after != kNoChar && !is_space_char(after) &&
          s.ahead(c == '*' ? InlineAhead::PairStar : InlineAhead::PairUnderscore, i + 2)) {
        flush();
        bold_ = true;
        i += 2;
        continue;
      }
      plain(s, i);
      ++i;
      // In a run of three, the second and third characters would otherwise be read as a pair of
      // their own.
      as_single = true;
      continue;
    }

    if (c == '*' || c == '_') {
      if (italic_ == c && prev != kNoChar && !is_space_char(prev) && !(c == '_' && is_word_char(next))) {
        flush();
        italic_ = kNoChar;
        ++i;
        continue;
      }
      // An underscore after a word character does not open, so `snake_case_name` stays as typed;
      // looking from i + 2 leaves at least one character between the markers.
      if (italic_ == kNoChar && next != kNoChar && !is_space_char(next) && !(c == '_' && is_word_char(prev)) &&
          s.ahead(c == '*' ? InlineAhead::CloseStar : InlineAhead::CloseUnderscore, i + 2)) {
        flush();
        italic_ = c;
        ++i;
        continue;
      }
      plain(s, i);
      ++i;
      continue;
    }

    if (c == '[') {
      // For `[a](b)` the label ends at 2 and the target at 5: the label is added underlined
      // without a scan of its own markup, the target is dropped and the scan goes on at 6.
      const std::optional<std::size_t> label_end = s.ahead(InlineAhead::LinkMiddle, i + 1);
      const std::optional<std::size_t> target_end =
          label_end ? s.ahead(InlineAhead::CloseParen, *label_end + 2) : std::nullopt;
      if (target_end) {
        flush();
        RichFormat link = state_format();
        link.underline = true;
        job_.append(s.slice(i + 1, *label_end), link);
        i = *target_end + 1;
        continue;
      }
      plain(s, i);
      ++i;
      continue;
    }

    plain(s, i);
    ++i;
  }
  flush();
}

}  // namespace

void append_markdown_inline(RichText& job, std::string_view line, FontWeight weight, float size,
                            const MarkdownStyle& style) {
  // A new scan per call means that no bold, italic or strike state carries over from one line to
  // the next.
  const InlineChars chars(line);
  InlineScan(job, weight, size, style).run(chars);
}

}  // namespace hv::ui
