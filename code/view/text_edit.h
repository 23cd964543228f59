#pragma once
// The code view's own text edit: the caret and selection, the moves and
// edits of plain typing, and the undo history, kept per editor id between
// frames. The toolkit's multi-line field cannot colour its text or lay out
// only the rows in view, so the view drives this instead; everything here
// is a pure function of the text, so tests hold it without a window.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "code/text/line_commands.h"
#include "code/workspace/document.h"

namespace hv::code {

// One state the undo history can go back to.
struct UndoPoint {
  std::string text;
  uint64_t anchor = 0, head = 0;
  bool operator==(const UndoPoint&) const = default;
};

// At most 100 points. A run of changes becomes one point once the text has
// stayed unchanged for a second, and at least every 30 seconds while it
// keeps changing.
class UndoHistory {
 public:
  static constexpr std::size_t kMaxPoints = 100;
  static constexpr std::chrono::seconds kQuiet{1};
  static constexpr std::chrono::seconds kLongest{30};

  // Before a change: the state it changes from.
  void before_change(const UndoPoint& was, CodeInstant now);
  // Once a frame: closes a run that has gone quiet or grown too long.
  void tick(CodeInstant now);
  // The state to go back to, given the present one; none when empty.
  std::optional<UndoPoint> undo(const UndoPoint& present);
  std::optional<UndoPoint> redo(const UndoPoint& present);
  std::size_t points() const { return undo_.size(); }
  bool run_open() const { return open_.has_value(); }

 private:
  void close_run();

  std::vector<UndoPoint> undo_, redo_;
  std::optional<UndoPoint> open_;
  CodeInstant opened_at_{}, changed_at_{};
};

// What one file's text edit keeps between frames.
struct TextEditState {
  uint64_t anchor = 0, head = 0;
  float scroll_x = 0, scroll_y = 0;
  std::optional<uint64_t> goal_column;  // kept through up and down moves
  UndoHistory history;
  bool dragging = false;
};

enum class CaretMove : uint8_t { Left, Right, Up, Down, LineStart, LineEnd, TextStart, TextEnd, WordLeft, WordRight,
                                 PageUp, PageDown };

// The caret moved; with `extend` the anchor stays. A plain Left or Right
// over a selection collapses it to that side.
void move_caret(std::string_view text, std::span<const uint64_t> starts, TextEditState& state, CaretMove move,
                bool extend, uint64_t page_rows = 20);

// Typing, Backspace and Delete over the selection.
EditResult type_text(std::string_view text, uint64_t anchor, uint64_t head, std::string_view typed);
EditResult erase_back(std::string_view text, uint64_t anchor, uint64_t head);
EditResult erase_forward(std::string_view text, uint64_t anchor, uint64_t head);

// The characters of a text, decoded.
std::vector<char32_t> text_chars(std::string_view text);

// The selected text, [min, max).
std::string selected_text(std::string_view text, uint64_t anchor, uint64_t head);

// The character index at a 0-based row and column, the column clamped to
// the row's length.
uint64_t char_at_row_column(std::string_view text, std::span<const uint64_t> starts, uint64_t row, uint64_t column);

// The bracket at the caret, else the one before it, and its partner.
std::optional<std::pair<uint64_t, uint64_t>> bracket_pair(std::string_view text, uint64_t head);

}  // namespace hv::code
