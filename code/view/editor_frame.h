#pragma once
// What one frame of the editor widget works with: the document and its text
// edit, what the frame's keys did, and where rows and columns fall in the
// viewport. Included only by code/view's sources.

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "code/view/view_common.h"
#include "code/view/workshop_view.h"

namespace hv::code::view_detail {

// A note's tag at the end of its first line, in view: where it is drawn
// and the area a click on it takes.
struct NoteTag {
  uint64_t id = 0;
  uint64_t line = 1;
  std::string label;
  ImVec2 at;  // the text's left end, vertically centred on the row
  ui::Rect area;
};

struct EditorFrame {
  CodeWorkspace& w;
  WorkshopView& v;
  CodeDocument& d;
  TextEditState& s;
  bool text_changed = false;
  // A completion was taken in this frame: its edit asks for no new list.
  bool completion_taken = false;
  bool reveal_caret = false;
  // The rows Page Up and Page Down move: the view's full rows less one, so
  // that the row the caret left stays in sight.
  uint64_t page_rows = 20;
  std::span<const NoteMarker> notes;  // the document's, as its text holds them (the view's cache)
  std::vector<NoteTag> tags;      // of the rows in view
};

// The viewport of one frame. Rows and columns are placed from the scroll in
// double precision, so that a line of millions of characters still lands
// its visible part where its first columns would be, and the rows of a file
// of millions of lines fall exactly one row apart: only the place on the
// screen, a few thousand points at most, is made a float.
struct EditorLayout {
  ui::Rect r;
  Metrics m;
  float gutter = 0;
  double text_w = 0;  // the scrolled content's width
  double text_h = 0;  // and height
  uint64_t first_row = 0, last_row = 0;  // rows [first, last) are in view
  uint64_t first_col = 0, last_col = 0;  // and columns [first, last)

  double view_w() const { return double(r.width() - gutter); }
  float text_left() const { return r.min.x + gutter; }
  // Where the first row's top would be on the screen, whole points.
  double origin_y(double scroll_y) const { return std::round(double(r.min.y) - scroll_y); }
  float row_top(uint64_t row, double scroll_y) const {
    return float(origin_y(scroll_y) + double(row) * m.row_height);
  }
  // The row whose drawn box holds the screen height `y`: negative above the
  // first row, past the last below it.
  double row_at(float y, double scroll_y) const {
    return std::floor((double(y) - origin_y(scroll_y)) / m.row_height);
  }
  float col_x(uint64_t column, double scroll_x) const {
    return float(double(text_left()) - std::round(scroll_x) + double(column) * m.char_width);
  }
};

// The viewport for the document's text and the text edit's scroll.
EditorLayout editor_layout(const ui::Rect& region, const CodeDocument& d);
// The scroll kept within the content, after the wheel and the caret moved it.
void scroll_editor(EditorFrame& f, EditorLayout& layout, bool hovered);

// The tags of the frame's notes whose first line is in view.
std::vector<NoteTag> note_tags(const EditorFrame& f, const EditorLayout& layout);
// Where the note window opens while a note of this document is written:
// under its tag, or under its line at the text's third column.
std::optional<std::pair<float, float>> note_window_anchor(const EditorFrame& f, const EditorLayout& layout);

// The bands behind the text, the text, the marks of other writers, the
// note tags, the problems' underlines, the caret and the gutter.
void paint_editor(EditorFrame& f, const EditorLayout& layout, ImDrawList* painter);

}  // namespace hv::code::view_detail
