#pragma once
// The code view's own text edit: the caret and selection and the moves and
// edits of plain typing, kept per editor id between frames. The toolkit's
// multi-line field cannot colour its text or lay out only the rows in view,
// so the view drives this instead; everything here is a pure function of
// the text, so tests hold it without a window. Typing gives an edit of the
// characters it replaces, never a new copy of the text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {

// What one file's text edit keeps between frames. Both scrolls are doubles:
// a line of millions of characters is millions of points wide, and a file
// of millions of lines tens of millions of points tall, where a float
// steps by whole points.
struct TextEditState {
  uint64_t opening = 0;  // the document's opening it belongs to
  uint64_t anchor = 0, head = 0;
  double scroll_x = 0;
  double scroll_y = 0;
  // The column up and down moves aim for, kept through them while the
  // caret stays where the last of them left it (`goal_head`): typing, a
  // click or any other move aims anew from where the caret is.
  std::optional<uint64_t> goal_column;
  uint64_t goal_head = 0;
  bool dragging = false;
  // The gutter row a press landed on: let go over it, the press is a click
  // that sets or clears its breakpoint.
  std::optional<uint64_t> gutter_press_row;
};

enum class CaretMove : uint8_t { Left, Right, Up, Down, LineStart, LineEnd, TextStart, TextEnd, WordLeft, WordRight,
                                 PageUp, PageDown };

// The caret moved; with `extend` the anchor stays. A plain Left or Right
// over a selection collapses it to that side.
void move_caret(const TextRope& text, TextEditState& state, CaretMove move, bool extend, uint64_t page_rows = 20);

// An edit of the text and the selection after it.
struct TextEdit {
  TextOp op;
  uint64_t anchor = 0, head = 0;
};
// Typing, Backspace and Delete over the selection; none when nothing
// changes. With `word` (Ctrl held), an empty selection erases to where a
// move by a word would go.
TextEdit type_text(const TextRope& text, uint64_t anchor, uint64_t head, std::string_view typed);
std::optional<TextEdit> erase_back(const TextRope& text, uint64_t anchor, uint64_t head, bool word = false);
std::optional<TextEdit> erase_forward(const TextRope& text, uint64_t anchor, uint64_t head, bool word = false);

// What a double click at a character selects: the word it is in, the run
// of white space it is in, or that character alone; [first, last).
std::pair<uint64_t, uint64_t> word_at(const TextRope& text, uint64_t index);

// The characters of a text, decoded.
std::vector<char32_t> text_chars(std::string_view text);

// The selected text, [min, max).
std::string selected_text(const TextRope& text, uint64_t anchor, uint64_t head);

// The character index at a 0-based row and column, the column clamped to
// the row's length.
uint64_t char_at_row_column(const TextRope& text, uint64_t row, uint64_t column);
// The 0-based row and column of a character index.
std::pair<uint64_t, uint64_t> row_column(const TextRope& text, uint64_t index);

// The bracket at the caret, else the one before it, and its partner,
// looked for at most `reach` characters away.
std::optional<std::pair<uint64_t, uint64_t>> bracket_pair(const TextRope& text, uint64_t head, uint64_t reach = 20'000);

}  // namespace hv::code
