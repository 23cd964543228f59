// The inline grammar: code spans, emphasis, strong, links and escapes, read
// left to right; it allocates only the runs it returns.

#include "code/text/unicode.h"
#include "editor/docs/doc_blocks.h"
#include "platform/text/white_space.h"

namespace hv::editor {
namespace {

bool is_word_char(char32_t c) { return code::is_alphabetic(c) || code::is_numeric(c); }

// The character that ends just before byte `i`.
char32_t char_before(std::string_view text, std::size_t i) {
  // Steps back over UTF-8 continuation bytes to the character's first byte. The caller makes sure
  // that `i` is above 0.
  std::size_t j = i;
  while (j > 0) {
    --j;
    if ((static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) break;
  }
  return code::char_at(text, j).c;
}

bool word_at(std::string_view text, std::size_t i) {
  return i < text.size() && is_word_char(code::char_at(text, i).c);
}

// A backslash before any other character stays in the text.
constexpr std::string_view kEscapable = "#()*<>[\\]_`|";

}  // namespace

// Joins text to the last run when style and link agree, so pieces cut apart by an escape become
// one run again: "a" and "*b" from "a\*b" give "a*b". Empty text adds no run.
void push_span(std::vector<DocSpan>& runs, std::string_view text, SpanStyle style,
               const std::optional<std::string>& link) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().style == style && runs.back().link == link) {
    runs.back().text += text;
    return;
  }
  runs.push_back({std::string(text), link, style});
}

// `text` starts just after the opening delimiter, and the position found is relative to it. A
// closing delimiter needs at least one byte before it and no space directly before it.
Closing find_closing(std::string_view text, std::string_view delimiter) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Delimiters inside a code span do not count. A backtick without a partner ends the search
    // with nothing found.
    if (text[i] == '`') {
      std::size_t close = text.find('`', i + 1);
      if (close == std::string_view::npos) return {};
      i = close + 1;
      continue;
    }
    if (i > 0 && text.substr(i, delimiter.size()) == delimiter && text[i - 1] != ' ') {
      std::size_t after = i + delimiter.size();
      if (delimiter == "*") {
        // A doubled star belongs to strong text and is stepped over: in "a**b**c*" the single star
        // closes at 7.
        if (after < text.size() && text[after] == '*') {
          i += 2;
          continue;
        }
        return {true, i};
      }
      if (delimiter == "_") {
        if (after < text.size() && text[after] == '_') {
          i += 2;
          continue;
        }
        // An underscore before a letter or digit is part of a word, so "a_b_" closes at 3 and not
        // at 1.
        if (word_at(text, after)) {
          ++i;
          continue;
        }
        return {true, i};
      }
      if (delimiter == "__") {
        if (!word_at(text, after)) return {true, i};
        ++i;
        continue;
      }
      return {true, i};
    }
    ++i;
  }
  return {};
}

void parse_inlines(std::string_view text, SpanStyle style, const std::optional<std::string>& link,
                   std::vector<DocSpan>& runs) {
  // Text from `plain` up to `i` has been read but not pushed. Each construct pushes it first, then
  // its own runs, and sets both positions past its end, which keeps the runs in reading order.
  std::size_t plain = 0;
  std::size_t i = 0;
  auto push_plain = [&](std::size_t end) { push_span(runs, text.substr(plain, end - plain), style, link); };
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && kEscapable.find(text[i + 1]) != std::string_view::npos) {
      push_plain(i);
      // The plain text restarts at the escaped character, which drops the backslash, and `i`
      // passes that character so that it opens nothing.
      plain = i + 1;
      i += 2;
      continue;
    }
    if (c == '`') {
      std::size_t k = 0;
      while (i + k < text.size() && text[i + k] == '`') ++k;
      std::string_view ticks = text.substr(i, k);
      std::size_t close = text.find(ticks, i + k);
      if (close == std::string_view::npos) {
        // Only one backtick is passed, so a shorter run gets its chance: "``a`" gives a plain
        // backtick and then the code "a".
        ++i;
        continue;
      }
      push_plain(i);
      std::string_view inside = text.substr(i + k, close - i - k);
      // One space is removed from each side, which lets code begin or end with a backtick: "`` `a`
      // ``" shows `a` with its backticks.
      if (inside.size() >= 2 && inside.front() == ' ' && inside.back() == ' ')
        inside = inside.substr(1, inside.size() - 2);
      SpanStyle code_style = style;
      code_style.code = true;
      push_span(runs, inside, code_style, link);
      i = close + k;
      plain = i;
      continue;
    }
    if (c == '*' || c == '_') {
      bool doubled = i + 1 < text.size() && text[i + 1] == c;
      std::string_view delimiter = text.substr(i, doubled ? 2 : 1);
      // An underscore after a letter or digit opens nothing, so snake_case stays plain; a star may
      // open within a word.
      bool intraword = c == '_' && i > 0 && is_word_char(char_before(text, i));
      std::size_t after = i + delimiter.size();
      if (!intraword && after < text.size() && text[after] != ' ') {
        Closing close = find_closing(text.substr(after), delimiter);
        if (close.found && close.position >= 1) {
          push_plain(i);
          SpanStyle inner = style;
          if (doubled) inner.bold = true;
          else inner.italic = true;
          // The inside is parsed again with the added style, so emphasis, code and links can nest
          // within it.
          parse_inlines(text.substr(after, close.position), inner, link, runs);
          i = after + close.position + delimiter.size();
          plain = i;
          continue;
        }
      }
      ++i;
      continue;
    }
    // Inside a link's text another bracket is plain, so links never nest.
    if (c == '[' && !link) {
      std::string_view rest = text.substr(i + 1);
      Closing mid = find_closing(rest, "](");
      if (mid.found) {
        // mid.position counts from i + 1, and 2 more skips "](". For "[a](b)" that is 0 + 1 + 1 +
        // 2 = 4, with the closing bracket at 5.
        std::size_t target_start = i + 1 + mid.position + 2;
        std::size_t end = text.find(')', target_start);
        if (end != std::string_view::npos) {
          push_plain(i);
          std::optional<std::string> inner_link{
              std::string(trim_white_space(text.substr(target_start, end - target_start)))};
          parse_inlines(rest.substr(0, mid.position), style, inner_link, runs);
          i = end + 1;
          plain = i;
          continue;
        }
      }
    }
    ++i;
  }
  push_plain(text.size());
}

std::vector<DocSpan> parse_inlines(std::string_view text) {
  std::vector<DocSpan> runs;
  parse_inlines(text, {}, std::nullopt, runs);
  return runs;
}

std::string plain_text(std::string_view text) {
  std::string out;
  for (const DocSpan& run : parse_inlines(text)) out += run.text;
  return out;
}

std::string heading_anchor(std::string_view text) {
  // Markup is removed before the letters are lowered, then spaces become dashes and other
  // punctuation is dropped: "Save & load" gives "save--load". Equal headings give equal anchors.
  std::string lower = code::lower_case(plain_text(text));
  std::string out;
  std::size_t i = 0;
  while (i < lower.size()) {
    code::TextChar ch = code::char_at(lower, i);
    if (ch.c == ' ') out += '-';
    else if (ch.c == '-' || ch.c == '_' || is_word_char(ch.c)) out.append(lower, i, ch.len);
    i += ch.len;
  }
  return out;
}

}  // namespace hv::editor
