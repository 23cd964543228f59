#include "code/syntax/data_highlight.h"

#include <algorithm>

#include "code/syntax/code_scanner.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A line of a line-oriented text: its bytes without the feed and without
// the carriage returns before it, and where its content starts after the
// leading white space.
struct Line {
  std::size_t start = 0, end = 0, content = 0;
};

template <class Each>
void for_each_line(std::string_view text, Each each) {
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t feed = text.find('\n', from);
    if (feed == std::string_view::npos) feed = text.size();
    Line line{from, feed, from};
    while (line.end > line.start && text[line.end - 1] == '\r') --line.end;
    while (line.content < line.end) {
      const TextChar ch = char_at(text, line.content);
      if (!is_white_space(ch.c)) break;
      line.content += ch.len;
    }
    each(line);
    if (feed == text.size()) break;
    from = feed + 1;
  }
}

// A number that starts with a sign or a digit at `i`: at least one
// character, scanned on from the next one.
std::size_t signed_number_end(std::string_view text, std::size_t i) { return std::max(i + 1, number_end(text, i + 1)); }

}  // namespace

HighlightRuns json_runs(std::string_view text) {
  HighlightRuns runs;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char b = text[i];
    if (b == '"') {
      const std::size_t end = string_end(text, i, '"', false);
      std::size_t k = end;
      while (k < n && one_of(text[k], " \t\r\n")) ++k;
      if (k < n && text[k] == ':')
        push_run(runs, i, end, HighlightKind::Property);
      else
        push_string_runs(runs, text, i, end, false);
      i = end;
      continue;
    }
    if (is_ascii_digit(b) || (b == '-' && i + 1 < n && is_ascii_digit(text[i + 1]))) {
      const std::size_t end = signed_number_end(text, i);
      push_run(runs, i, end, HighlightKind::Number);
      i = end;
      continue;
    }
    const TextChar ch = char_at(text, i);
    if (is_identifier_start(ch.c)) {
      const std::size_t end = identifier_end(text, i);
      const std::string_view word = text.substr(i, end - i);
      if (word == "true" || word == "false" || word == "null") push_run(runs, i, end, HighlightKind::Constant);
      i = end;
      continue;
    }
    if (one_of(b, "{}[],:")) push_run(runs, i, i + 1, HighlightKind::Punctuation);
    i += ch.len;
  }
  return runs;
}

void highlight_toml_value(std::string_view text, std::size_t start, std::size_t end, HighlightRuns& runs) {
  std::size_t i = start;
  while (i < end) {
    const char b = text[i];
    if (b == '"' || b == '\'') {
      const std::size_t stop = std::min(string_end(text, i, b, false), end);
      push_string_runs(runs, text, i, stop, b == '\'');
      i = stop;
      continue;
    }
    if (b == '#') {
      push_run(runs, i, end, HighlightKind::Comment);
      return;
    }
    if (is_ascii_digit(b) || ((b == '+' || b == '-') && i + 1 < end && is_ascii_digit(text[i + 1]))) {
      const std::size_t stop = std::min(signed_number_end(text, i), end);
      push_run(runs, i, stop, HighlightKind::Number);
      i = stop;
      continue;
    }
    const TextChar ch = char_at(text, i);
    if (is_identifier_start(ch.c)) {
      const std::size_t stop = std::min(identifier_end(text, i), end);
      const std::string_view word = text.substr(i, stop - i);
      if (word == "true" || word == "false") push_run(runs, i, stop, HighlightKind::Constant);
      i = stop;
      continue;
    }
    if (one_of(b, "[]{},")) push_run(runs, i, i + 1, HighlightKind::Punctuation);
    i += ch.len;
  }
}

HighlightRuns toml_runs(std::string_view text) {
  HighlightRuns runs;
  for_each_line(text, [&](const Line& line) {
    if (line.content >= line.end) return;
    const char first = text[line.content];
    if (first == '#') {
      push_run(runs, line.content, line.end, HighlightKind::Comment);
      return;
    }
    if (first == '[') {
      std::size_t header_end = line.end;
      int depth = 0;
      for (std::size_t k = line.content; k < line.end; ++k) {
        if (text[k] == '[') ++depth;
        if (text[k] == ']' && --depth == 0) {
          header_end = k + 1;
          break;
        }
      }
      push_run(runs, line.content, header_end, HighlightKind::Section);
      highlight_toml_value(text, header_end, line.end, runs);
      return;
    }
    std::size_t separator = std::string_view::npos;
    char quote = 0;
    for (std::size_t k = line.content; k < line.end; ++k) {
      const char c = text[k];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        separator = k;
        break;
      } else if (c == '#') {
        break;
      }
    }
    if (separator == std::string_view::npos) {
      highlight_toml_value(text, line.content, line.end, runs);
      return;
    }
    const std::string_view key = text.substr(line.content, separator - line.content);
    const std::string_view trimmed = trim_white_space(key);
    // The key starts at the content, so trimming only shortens its end.
    push_run(runs, line.content, line.content + trimmed.size(), HighlightKind::Property);
    push_run(runs, separator, separator + 1, HighlightKind::Operator);
    highlight_toml_value(text, separator + 1, line.end, runs);
  });
  return runs;
}

namespace {

// The runs of a Markdown line's inline spans, from `from` to the line's end.
void markdown_inline(std::string_view text, std::size_t from, std::size_t end, HighlightRuns& runs) {
  const std::string_view line = text.substr(0, end);
  std::size_t i = from;
  while (i < end) {
    const char b = text[i];
    if (b == '`') {
      const std::size_t close = line.find('`', i + 1);
      if (close != std::string_view::npos) {
        push_run(runs, i, close + 1, HighlightKind::String);
        i = close + 1;
        continue;
      }
    } else if (b == '*' || b == '_') {
      const std::size_t width = i + 1 < end && text[i + 1] == b ? 2 : 1;
      const std::string_view delimiter = text.substr(i, width);
      const std::size_t inner = i + width;
      if (inner < end && text[inner] != ' ') {
        const std::size_t close = line.find(delimiter, inner);
        if (close != std::string_view::npos && close > inner) {
          push_run(runs, i, close + width, HighlightKind::Emphasis);
          i = close + width;
          continue;
        }
      }
    } else if (b == '[') {
      const std::size_t bracket = line.find("](", i + 1);
      const std::size_t paren = bracket == std::string_view::npos ? bracket : line.find(')', bracket + 2);
      if (paren != std::string_view::npos) {
        push_run(runs, i, bracket + 1, HighlightKind::Section);
        push_run(runs, bracket + 1, paren + 1, HighlightKind::Comment);
        i = paren + 1;
        continue;
      }
    }
    i += char_at(text, i).len;
  }
}

}  // namespace

HighlightRuns markdown_runs(std::string_view text) {
  HighlightRuns runs;
  bool fenced = false;
  std::size_t fence_start = 0;
  for_each_line(text, [&](const Line& line) {
    const std::string_view trimmed = text.substr(line.content, line.end - line.content);
    if (trimmed.size() >= 3 && (trimmed.starts_with("```") || trimmed.starts_with("~~~"))) {
      if (!fenced) {
        fenced = true;
        fence_start = line.content;
      } else {
        push_run(runs, fence_start, line.end, HighlightKind::String);
        fenced = false;
      }
      return;
    }
    if (fenced || trimmed.empty()) return;
    std::size_t hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
    if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && (trimmed[hashes] == ' ' || trimmed[hashes] == '\t')) {
      push_run(runs, line.content, line.end, HighlightKind::Heading);
      return;
    }
    if (trimmed.starts_with('>')) {
      push_run(runs, line.content, line.end, HighlightKind::Comment);
      return;
    }
    std::size_t from = line.content;
    if (trimmed.starts_with("- ") || trimmed.starts_with("* ") || trimmed.starts_with("+ ")) {
      push_run(runs, line.content, line.content + 1, HighlightKind::Punctuation);
      from = line.content + 1;
    } else {
      std::size_t digits = 0;
      while (digits < trimmed.size() && is_ascii_digit(trimmed[digits])) ++digits;
      if (digits > 0 && trimmed.substr(digits).starts_with(". ")) {
        push_run(runs, line.content, line.content + digits + 1, HighlightKind::Punctuation);
        from = line.content + digits + 1;
      }
    }
    markdown_inline(text, from, line.end, runs);
  });
  if (fenced) push_run(runs, fence_start, text.size(), HighlightKind::String);
  return runs;
}

}  // namespace hv::code
