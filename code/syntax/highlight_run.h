#pragma once
// A highlighter's output: coloured runs over the bytes of a text, in
// increasing order, never overlapping, always on UTF-8 character
// boundaries; and the 14 colours they are painted in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/theme/theme.h"

namespace hv::code {

enum class HighlightKind : uint8_t {
  Keyword,
  String,
  Escape,
  Number,
  Comment,
  DocComment,
  Function,
  Macro,
  Type,
  Property,
  Constant,
  Attribute,
  Operator,
  Punctuation,
  Heading,
  Emphasis,
  Section,
};

struct HighlightRun {
  std::size_t start = 0, end = 0;  // bytes
  HighlightKind kind = HighlightKind::Keyword;
  bool operator==(const HighlightRun&) const = default;
};
using HighlightRuns = std::vector<HighlightRun>;

// Where a highlighter hands its runs as it finds them, in order; a list of
// runs need not be made when they are used at once.
class RunSink {
 public:
  virtual ~RunSink() = default;
  virtual void run(std::size_t start, std::size_t end, HighlightKind kind) = 0;
};

// How one line leaves the scan for the next: plain, inside a block comment
// (how deeply nested, whether a documentation comment), inside a string
// literal (its quote, whether it may hold raw line feeds), or inside a
// fenced block.
struct LineState {
  enum class Mode : uint8_t { Plain, Comment, String, Fence };
  Mode mode = Mode::Plain;
  char quote = 0;
  bool multi_line = false;
  bool doc = false;
  uint16_t depth = 0;
  bool operator==(const LineState&) const = default;
};
// The kind of the run a line hands on to the next.
HighlightKind carried_kind(const LineState& state);

// What a line's highlighter may ask of the text after the line.
class LinePeek {
 public:
  virtual ~LinePeek() = default;
  // The first character after the line that is not a space, tab, carriage
  // return or line feed; 0 at the text's end.
  virtual char next_visible() = 0;
};

// One line's highlighter: the line without its feed, the state the line
// before left; its runs go to `out` as offsets from the line's start, and
// a token the line hands on runs to its end. The state it leaves.
using LineHighlighter = LineState (*)(std::string_view line, LineState in, RunSink& out, LinePeek& peek);

// A whole text highlighted line by line, the runs handed to `out` as
// offsets into the text: a token that goes on from one line to the next is
// one run across the feed.
void highlight_whole(std::string_view text, LineHighlighter line, RunSink& out);

// keyword, string, escape, number, comment, doc comment, function, macro,
// type, property, constant, attribute, operator, punctuation.
using SyntaxPalette = std::array<ui::Rgba, 14>;

// The palette slot a kind is painted with: its own for kinds 0 to 13;
// headings as keywords, emphasis as constants, sections as functions.
std::size_t palette_slot(HighlightKind kind);
constexpr bool is_italic(HighlightKind kind) {
  return kind == HighlightKind::Comment || kind == HighlightKind::DocComment;
}

// The Theme's code colours 1 to 14, in slot order.
SyntaxPalette syntax_palette(const ui::Theme& theme);

}  // namespace hv::code
