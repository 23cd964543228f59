#pragma once
// The code editor's line commands: each is a pure function of a text (line
// feeds only) and its selection (anchor, head: character indices) that
// gives the new text and selection. Positions past the end count as the
// text's length. The indentation unit is four spaces.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/text/language.h"

namespace hv::code {

// The text split at every "\n"; the empty text is one empty line.
std::vector<std::string_view> split_lines(std::string_view text);

struct EditResult {
  std::string text;
  uint64_t anchor = 0, head = 0;
  bool operator==(const EditResult&) const = default;
};

// One change, placed by line (0-based, in the text before every edit) and
// column (characters from the line's start); `remove` characters there are
// replaced by `insert`. Lists are in ascending order and never overlap.
struct LineEdit {
  std::string insert;
  uint64_t line = 0;
  uint64_t column = 0;
  uint64_t remove = 0;
};

// The whole lines a selection touches: 0-based first and last line and the
// span [start, end) that holds them with the "\n" after the last. A
// selection that ends right at a line's start does not take that line.
struct LineSpan {
  uint64_t first = 0, last = 0;
  uint64_t start = 0, end = 0;
  bool operator==(const LineSpan&) const = default;
};
LineSpan line_span(std::string_view text, uint64_t a, uint64_t b);

// Bytes of the spaces and tabs that begin `s`.
std::size_t leading_whitespace_len(std::string_view s);

// A position after the edits: behind the inserted text when it stood at an
// insertion point or inside removed characters. The edits are placed by the
// lines of `text`, the text before them.
uint64_t map_through_edits(std::string_view text, uint64_t p, std::span<const LineEdit> edits);
EditResult apply_line_edits(std::string_view text, std::span<const LineEdit> edits, uint64_t anchor, uint64_t head);

// Tab: a selection across lines indents each non-empty line; otherwise the
// selection becomes the spaces up to the next multiple of four.
EditResult indent_lines(std::string_view text, uint64_t anchor, uint64_t head);
// Shift+Tab: each line loses one leading tab, or up to four leading spaces.
EditResult outdent_lines(std::string_view text, uint64_t anchor, uint64_t head);
// Enter: the new line repeats the indentation left of the caret, one unit
// deeper after an opening bracket; between a bracket pair the closing one
// moves to a line of its own.
EditResult newline_with_indent(std::string_view text, uint64_t anchor, uint64_t head);
// Ctrl+/: nothing for a language without a line comment.
std::optional<EditResult> toggle_line_comment(std::string_view text, CodeLanguage language, uint64_t anchor,
                                              uint64_t head);
EditResult delete_lines(std::string_view text, uint64_t anchor, uint64_t head);
EditResult select_lines(std::string_view text, uint64_t anchor, uint64_t head);
EditResult duplicate_lines(std::string_view text, bool down, uint64_t anchor, uint64_t head);
// Nothing at the first line going up or the last going down.
std::optional<EditResult> move_lines(std::string_view text, bool down, uint64_t anchor, uint64_t head);

}  // namespace hv::code
