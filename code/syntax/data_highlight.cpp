/*
 * Turns single lines of JSON, TOML and Markdown into coloured runs, sent to a sink in ascending
 * order with offsets counted from the start of the line given. Each line function takes the state
 * the line before left and returns the state for the next; JSON carries an open string and
 * Markdown an open fence, while TOML returns a fresh state for every line. Text that fits no rule
 * simply gets no run. The whole-text functions at the end drive the line functions through
 * highlight_whole and collect the runs in a list.
 */
#include "code/syntax/data_highlight.h"

#include <algorithm>

#include "code/syntax/code_scanner.h"
#include "platform/text/white_space.h"

namespace hv::code {

namespace {

bool one_of(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// A line of a line-oriented text: where it ends without the carriage
// returns before its feed, and where its content starts after the leading
// white space.
struct Line {
  // After line_of, `content` never exceeds `end`; on a blank line the two are equal.
  std::size_t end = 0, content = 0;
};
Line line_of(std::string_view text) {
  Line line{text.size(), 0};
  while (line.end > 0 && text[line.end - 1] == '\r') --line.end;
  while (line.content < line.end) {
    // White space is decoded by character, not by byte, so that a multi-byte space is skipped
    // whole and `content` never lands inside one.
    const TextChar ch = char_at(text, line.content);
    if (!is_white_space(ch.c)) break;
    line.content += ch.len;
  }
  return line;
}

// A number that starts with a sign or a digit at `i`: at least one
// character, scanned on from the next one.
std::size_t signed_number_end(std::string_view text, std::size_t i) { return std::max(i + 1, number_end(text, i + 1)); }

void push(RunSink& out, std::size_t start, std::size_t end, HighlightKind kind) {
  if (end > start) out.run(start, end, kind);
}

// The string and escape runs of a literal, through a list.
void string_pieces(RunSink& out, std::string_view text, std::size_t start, std::size_t end, bool raw) {
  // push_string_runs can only append to a list, so the pieces are gathered here and then replayed
  // into the sink in order.
  HighlightRuns runs;
  push_string_runs(runs, text, start, end, raw);
  for (const HighlightRun& r : runs) out.run(r.start, r.end, r.kind);
}

// Lets code that writes to a sink fill a list instead. It holds only a reference, so the list must
// outlive it.
class ListSink final : public RunSink {
 public:
  explicit ListSink(HighlightRuns& runs) : runs_(runs) {}
  void run(std::size_t start, std::size_t end, HighlightKind kind) override { push_run(runs_, start, end, kind); }

 private:
  HighlightRuns& runs_;
};

HighlightRuns whole(std::string_view text, LineHighlighter line) {
  HighlightRuns runs;
  ListSink sink(runs);
  highlight_whole(text, line, sink);
  return runs;
}

// A JSON string to the end of its line with its last backslash escaping
// the feed: the string goes on in the next line.
LineState escaped_to_next_line(RunSink& out, std::string_view text, std::size_t start, std::size_t end) {
  string_pieces(out, text, start, end - 1, false);
  push(out, end - 1, end, HighlightKind::Escape);
  return {LineState::Mode::String, '"', false, false, 0};
}

}  // namespace

LineState json_line(std::string_view text, LineState in, RunSink& out, LinePeek& peek) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (in.mode == LineState::Mode::String) {
    // The opening quote stood on an earlier line, so the scan starts at 0 and not after a quote.
    const LiteralEnd e = literal_end(text, 0, '"', false);
    if (e.open) return escaped_to_next_line(out, text, 0, e.end);
    // A continued string is coloured as a string without looking for a colon, so a literal split
    // over lines never becomes a Property.
    string_pieces(out, text, 0, e.end, false);
    i = e.end;
  }
  while (i < n) {
    const char b = text[i];
    if (b == '"') {
      const LiteralEnd e = literal_end(text, i + 1, '"', false);
      // An unclosed string without a final backslash is not `open`: it ends with its line, so a
      // missing quote does not colour the lines below.
      if (e.open) return escaped_to_next_line(out, text, i, e.end);
      std::size_t k = e.end;
      while (k < n && one_of(text[k], " \t\r")) ++k;
      // The colon after a key may stand on a later line, so when only blanks are left here the
      // peek supplies the next character. Only a colon makes the literal a Property, which is then
      // one run without separate escapes.
      const char next = k < n ? text[k] : peek.next_visible();
      if (next == ':')
        push(out, i, e.end, HighlightKind::Property);
      else
        string_pieces(out, text, i, e.end, false);
      i = e.end;
      continue;
    }
    // A minus counts only when a digit follows it; a lone one gets no run.
    if (is_ascii_digit(b) || (b == '-' && i + 1 < n && is_ascii_digit(text[i + 1]))) {
      const std::size_t end = signed_number_end(text, i);
      push(out, i, end, HighlightKind::Number);
      i = end;
      continue;
    }
    const TextChar ch = char_at(text, i);
    if (is_identifier_start(ch.c)) {
      // The whole word is taken before it is compared, so a longer word that merely begins with
      // "true" is not coloured in part.
      const std::size_t end = identifier_end(text, i);
      const std::string_view word = text.substr(i, end - i);
      if (word == "true" || word == "false" || word == "null") push(out, i, end, HighlightKind::Constant);
      i = end;
      continue;
    }
    if (one_of(b, "{}[],:")) push(out, i, i + 1, HighlightKind::Punctuation);
    i += ch.len;
  }
  return {};
}

void highlight_toml_value(std::string_view text, std::size_t start, std::size_t end, HighlightRuns& runs) {
  std::size_t i = start;
  while (i < end) {
    const char b = text[i];
    if (b == '"' || b == '\'') {
      // The scanning routines see all of `text`, not just the range, so each stop is cut back to
      // `end` to keep runs inside it.
      const std::size_t stop = std::min(string_end(text, i, b, false), end);
      push_string_runs(runs, text, i, stop, b == '\'');
      i = stop;
      continue;
    }
    // Strings are consumed whole above, so a # inside quotes never reaches this test.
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

LineState toml_line(std::string_view text, LineState, RunSink& out, LinePeek&) {
  const Line line = line_of(text);
  if (line.content >= line.end) return {};
  HighlightRuns runs;
  const char first = text[line.content];
  if (first == '#') {
    push_run(runs, line.content, line.end, HighlightKind::Comment);
  } else if (first == '[') {
    std::size_t header_end = line.end;
    int depth = 0;
    for (std::size_t k = line.content; k < line.end; ++k) {
      if (text[k] == '[') ++depth;
      // Depth is counted so that a doubled header closes at its outer bracket: in [[a]] # x it
      // returns to 0 at index 4, `header_end` is 5, and the rest is scanned as a value, which
      // finds the comment. An unclosed header takes the whole line.
      if (text[k] == ']' && --depth == 0) {
        header_end = k + 1;
        break;
      }
    }
    push_run(runs, line.content, header_end, HighlightKind::Section);
    highlight_toml_value(text, header_end, line.end, runs);
  } else {
    std::size_t separator = std::string_view::npos;
    char quote = 0;
    for (std::size_t k = line.content; k < line.end; ++k) {
      const char c = text[k];
      // An equals sign within quotes belongs to the key: in "a=b" = 1 the separator is at index 6,
      // not 2. A # outside quotes stops the search, since an equals sign in a comment separates
      // nothing.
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
      // With no separator the line is scanned as a value, which also covers the further lines of
      // an array spread over several.
      highlight_toml_value(text, line.content, line.end, runs);
    } else {
      const std::string_view trimmed = trim_white_space(text.substr(line.content, separator - line.content));
      // The key starts at the content, so trimming only shortens its end.
      push_run(runs, line.content, line.content + trimmed.size(), HighlightKind::Property);
      push_run(runs, separator, separator + 1, HighlightKind::Operator);
      highlight_toml_value(text, separator + 1, line.end, runs);
    }
  }
  for (const HighlightRun& r : runs) out.run(r.start, r.end, r.kind);
  return {};
}

namespace {

// The runs of a Markdown line's inline spans, from `from` to the line's end.
void markdown_inline(std::string_view text, std::size_t from, std::size_t end, RunSink& out) {
  // Cut at `end` but still starting at 0, so the searches below cannot pass the end and their
  // results are valid offsets into `text`.
  const std::string_view line = text.substr(0, end);
  std::size_t i = from;
  while (i < end) {
    const char b = text[i];
    if (b == '`') {
      const std::size_t close = line.find('`', i + 1);
      if (close != std::string_view::npos) {
        push(out, i, close + 1, HighlightKind::String);
        i = close + 1;
        continue;
      }
    } else if (b == '*' || b == '_') {
      // For **b** the width is 2, `inner` is 2 and the closing pair is found at 3, giving the run
      // [0, 5). A delimiter followed by a space, as in 2 * 3, opens nothing, and neither does one
      // with nothing between it and its partner.
      const std::size_t width = i + 1 < end && text[i + 1] == b ? 2 : 1;
      const std::string_view delimiter = text.substr(i, width);
      const std::size_t inner = i + width;
      if (inner < end && text[inner] != ' ') {
        const std::size_t close = line.find(delimiter, inner);
        if (close != std::string_view::npos && close > inner) {
          push(out, i, close + width, HighlightKind::Emphasis);
          i = close + width;
          continue;
        }
      }
    } else if (b == '[') {
      const std::size_t bracket = line.find("](", i + 1);
      // A failed first search must be passed on as it is: npos + 2 would wrap round to 1 and
      // search from near the start of the line. For [a](b), `bracket` is 2 and `paren` 5, giving
      // [0, 3) and [3, 6).
      const std::size_t paren = bracket == std::string_view::npos ? bracket : line.find(')', bracket + 2);
      if (paren != std::string_view::npos) {
        push(out, i, bracket + 1, HighlightKind::Section);
        push(out, bracket + 1, paren + 1, HighlightKind::Comment);
        i = paren + 1;
        continue;
      }
    }
    // An opener without its closing partner also comes here and is stepped over as plain text, so
    // spans after it are still found.
    i += char_at(text, i).len;
  }
}

}  // namespace

LineState markdown_line(std::string_view text, LineState in, RunSink& out, LinePeek&) {
  const Line line = line_of(text);
  const bool fenced = in.mode == LineState::Mode::Fence;
  const std::string_view trimmed = text.substr(line.content, line.end - line.content);
  if (trimmed.size() >= 3 && (trimmed.starts_with("```") || trimmed.starts_with("~~~"))) {
    // A fenced block is one string from its opening fence through its
    // closing one, or to the text's end when nothing closes it.
    if (!fenced) {
      push(out, line.content, text.size(), HighlightKind::String);
      return {LineState::Mode::Fence, 0, false, false, 0};
    }
    push(out, 0, line.end, HighlightKind::String);
    return {};
  }
  // This must come before the test for an empty line, which returns a fresh state and would end
  // the block at its first blank line.
  if (fenced) {
    push(out, 0, text.size(), HighlightKind::String);
    return in;
  }
  if (trimmed.empty()) return {};
  std::size_t hashes = 0;
  while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
  // One to six hashes make a heading only with a space or tab after them; #tag, a lone # or seven
  // hashes go on to the inline scan.
  if (hashes >= 1 && hashes <= 6 && hashes < trimmed.size() && (trimmed[hashes] == ' ' || trimmed[hashes] == '\t')) {
    push(out, line.content, line.end, HighlightKind::Heading);
    return {};
  }
  if (trimmed.starts_with('>')) {
    push(out, line.content, line.end, HighlightKind::Comment);
    return {};
  }
  std::size_t from = line.content;
  // The space after the marker is required, so a line that begins with *word* is left to the
  // inline scan as emphasis.
  if (trimmed.starts_with("- ") || trimmed.starts_with("* ") || trimmed.starts_with("+ ")) {
    push(out, line.content, line.content + 1, HighlightKind::Punctuation);
    from = line.content + 1;
  } else {
    std::size_t digits = 0;
    while (digits < trimmed.size() && is_ascii_digit(trimmed[digits])) ++digits;
    // For "12. x", `digits` is 2, the marker run covers three characters with the full stop, and
    // the inline scan starts at the space.
    if (digits > 0 && trimmed.substr(digits).starts_with(". ")) {
      push(out, line.content, line.content + digits + 1, HighlightKind::Punctuation);
      from = line.content + digits + 1;
    }
  }
  markdown_inline(text, from, line.end, out);
  return {};
}

HighlightRuns json_runs(std::string_view text) { return whole(text, json_line); }
HighlightRuns toml_runs(std::string_view text) { return whole(text, toml_line); }
HighlightRuns markdown_runs(std::string_view text) { return whole(text, markdown_line); }

}  // namespace hv::code
