#pragma once
// A highlighter's output: coloured runs over the bytes of a text, in
// increasing order, never overlapping, always on UTF-8 character
// boundaries; and the 14 colours they are painted in.

#include <array>
#include <cstddef>
#include <cstdint>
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
