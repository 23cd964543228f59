// The editor widget's viewport: where the rows and columns in view fall,
// the scroll, and the painting of the bands, the text, the marks of other
// writers, the note tags, the underlines, the caret and the gutter. Only
// the rows in view are read from the text, and of each only the columns in
// view: a line of millions of characters draws what the window shows of it.

#include <algorithm>
#include <cmath>

#include "code/text/positions.h"
#include "code/view/change_marks.h"
#include "code/view/code_editor.h"
#include "code/view/editor_frame.h"
#include "ui/mark/mark_painter.h"
#include "ui/mark/marker_shape.h"
#include "ui/widgets/text_layout.h"

namespace hv::code::view_detail {

namespace {

// The head of a line that the indent guides read: no line is indented
// further than this.
constexpr std::size_t kGuideBytes = 4096;
// An underline reads this many characters of its line on either side.
constexpr uint64_t kUnderlineReach = 256;

// The columns of a row in view: its visible characters and where their
// bytes begin and end in the text.
struct RowPiece {
  uint64_t c0 = 0, c1 = 0;   // columns
  std::size_t b0 = 0, b1 = 0;  // bytes of the text
  // Highlight runs count bytes from the row's start, so paint_text takes this away from b0 and b1
  // before it compares them.
  std::size_t line_bytes = 0;  // where the row starts
};
// Both columns are held to the row's length, so a row that ends left of the view gives an empty
// piece: with 10 characters and columns 20 to 100 in view, c0 and c1 are both 10. A row's own
// start and end are already known in bytes, so only a cut inside the row needs byte_of_char.
RowPiece visible_piece(const TextRope& text, uint64_t row, const EditorLayout& l) {
  const RopePlace start = text.line_start(row), end = text.line_end(row);
  const uint64_t length = end.chars - start.chars;
  RowPiece p{std::min(l.first_col, length), std::min(l.last_col, length), 0, 0, start.bytes};
  p.b0 = p.c0 == 0 ? start.bytes : text.byte_of_char(start.chars + p.c0);
  p.b1 = p.c1 == length ? end.bytes : text.byte_of_char(start.chars + p.c1);
  return p;
}

// The anchor may lie on either side of the head, so the two are put in order first. The rows are
// then walked only where the selection and the view overlap.
void paint_selection(const EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  const CodeDocument& d = f.d;
  if (d.anchor == d.head) return;
  const auto [r0, c0] = row_column(d.text, std::min(d.anchor, d.head));
  const auto [r1, c1] = row_column(d.text, std::max(d.anchor, d.head));
  for (uint64_t row = std::max(r0, l.first_row); row <= r1 && row < l.last_row; ++row) {
    const uint64_t length = d.text.line_chars(row);
    // One column is kept beyond the view on each side, so the band's cut edges fall outside what
    // is seen.
    const uint64_t a = std::max(row == r0 ? c0 : 0, l.first_col > 0 ? l.first_col - 1 : 0);
    // A row that the selection runs past gets one column more for its line break, so an empty line
    // inside a selection still shows a band one column wide. A selection that ends at column 0 of
    // its last row leaves a and b equal there, and nothing is drawn.
    const uint64_t b = std::min(row == r1 ? c1 : length + 1, l.last_col + 1);
    if (a >= b) continue;
    const float y = l.row_top(row, f.s.scroll_y);
    painter->AddRectFilled({l.col_x(a, f.s.scroll_x), y}, {l.col_x(b, f.s.scroll_x), y + l.m.row_height},
                           col(theme.accent_soft));
  }
}

// Binary search finds the first match that can reach the view, and the walk stops at the first one
// that starts below it, so the matches have to be in text order.
void paint_matches(const EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  const FindState& find = f.w.find;
  if (!find.bar_open || find.matches.empty()) return;
  const TextRope& text = f.d.text;
  const uint64_t first = text.line_start(l.first_row).chars;
  // When the view reaches the last row there is no next row to bound it. One past the text's
  // length then stands in, so a start equal to that length still passes the test below.
  const uint64_t last = l.last_row < text.lines() ? text.line_start(l.last_row).chars : text.chars() + 1;
  auto it = std::lower_bound(find.matches.begin(), find.matches.end(), first,
                             [](const CharRange& m, uint64_t at) { return m.end < at; });
  for (; it != find.matches.end() && it->start < last; ++it) {
    const auto [row, c0] = row_column(text, it->start);
    if (c0 > l.last_col || c0 + (it->end - it->start) < l.first_col) continue;
    // The current match is known by its index in the whole list, hence the distance from begin()
    // and not from the first match in view.
    const bool current = find.current_match == std::size_t(it - find.matches.begin());
    const float y = l.row_top(row, f.s.scroll_y);
    painter->AddRectFilled({l.col_x(c0, f.s.scroll_x), y},
                           {l.col_x(c0 + (it->end - it->start), f.s.scroll_x), y + l.m.row_height},
                           col(current ? theme.code_17 : theme.code_16));
  }
}

// Behind the text: the current line, the noted lines, the selection, find
// matches over it (the current match is the selection after a find step),
// indent guides, the bracket pair and the paused line.
void paint_bands(const EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  const CodeDocument& d = f.d;
  const float band_x1 = l.r.max.x;
  const uint64_t current_row = d.text.line_of_char(d.head);
  const float current_y = l.row_top(current_row, f.s.scroll_y);
  painter->AddRectFilled({l.text_left(), current_y}, {band_x1, current_y + l.m.row_height}, col(theme.code_15));
  for (const NoteMarker& note : f.notes) {
    const uint64_t first = note.line - 1, end = std::min(first + note.line_count, d.text.lines());
    if (end <= l.first_row || first >= l.last_row) continue;
    painter->AddRectFilled({l.text_left(), l.row_top(std::max(first, l.first_row), f.s.scroll_y)},
                           {band_x1, l.row_top(std::min(end, l.last_row), f.s.scroll_y)}, col(theme.surface));
  }
  paint_selection(f, l, painter, theme);
  paint_matches(f, l, painter, theme);
  for (uint64_t row = l.first_row; row < l.last_row; ++row) {
    const RopePlace start = d.text.line_start(row), end = d.text.line_end(row);
    const std::string head = d.text.bytes(start.bytes, std::min(end.bytes, start.bytes + kGuideBytes));
    for (uint64_t c : indent_guide_columns(head)) {
      if (c < l.first_col || c >= l.last_col) continue;
      // The half point puts a line one point thick on the middle of a pixel column, so it is drawn
      // sharp and not smeared over two.
      const float x = std::round(l.col_x(c, f.s.scroll_x)) + 0.5f;
      painter->AddLine({x, l.row_top(row, f.s.scroll_y)}, {x, l.row_top(row, f.s.scroll_y) + l.m.row_height},
                       col(theme.border));
    }
  }
  if (auto pair = bracket_pair(d.text, d.head)) {
    // Each bracket is tested by itself, because one of the pair may be in view while the other is
    // far away.
    for (uint64_t at : {pair->first, pair->second}) {
      const auto [row, c] = row_column(d.text, at);
      if (row < l.first_row || row >= l.last_row) continue;
      const float y = l.row_top(row, f.s.scroll_y);
      painter->AddRect({l.col_x(c, f.s.scroll_x), y}, {l.col_x(c + 1, f.s.scroll_x), y + l.m.row_height},
                       col(theme.faint));
    }
  }
  if (f.v.debug_pause && f.v.debug_pause->file == d.path) {
    const uint32_t line = f.v.debug_pause->line;
    // The debugger's line counts from 1 and need not exist in the text as it now stands; a line of
    // 0 or past the end draws no band.
    if (line >= 1 && line <= d.text.lines()) {
      const float y = l.row_top(line - 1, f.s.scroll_y);
      painter->AddRectFilled({l.text_left(), y}, {band_x1, y + l.m.row_height}, col(theme.active));
    }
  }
}

// The runs of a row in view: read once for each version of the text, and
// kept only while the row is in view (a line of millions of characters is
// not read again every frame).
const std::vector<LineRun>& shown_runs(const EditorFrame& f, uint64_t row) {
  HighlightCache& h = f.v.highlight;
  // One check covers all rows: once the cache no longer holds this document's text, every row's
  // runs are dropped together. The returned reference points into h.rows, so it must not be used
  // after that map is cleared or its row erased.
  if (!h.shown.holds(f.d)) {
    h.rows.clear();
    h.shown = CachedText::of_document(f.d);
  }
  auto it = h.rows.find(row);
  if (it == h.rows.end()) it = h.rows.emplace(row, h.lines.runs(f.d.text, row)).first;
  return it->second;
}

// The text of the rows in view, in their highlight colours.
void paint_text(const EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  if (!l.m.font.font) return;
  const SyntaxPalette palette = syntax_palette(theme);
  // Rows scrolled out of view lose their runs here, before the loop asks for new ones, so the
  // cache stays no larger than the view.
  std::erase_if(f.v.highlight.rows, [&](const auto& row) { return row.first < l.first_row || row.first >= l.last_row; });
  const float text_dy = std::round((l.m.row_height - l.m.font.size) / 2);
  for (uint64_t row = l.first_row; row < l.last_row; ++row) {
    const RowPiece piece = visible_piece(f.d.text, row, l);
    if (piece.c0 >= piece.c1) continue;
    const std::string text = f.d.text.bytes(piece.b0, piece.b1);
    // Bytes of the row, from its start, that the piece holds.
    const std::size_t from = piece.b0 - piece.line_bytes, to = piece.b1 - piece.line_bytes;
    const std::vector<LineRun>& runs = shown_runs(f, row);
    // The first run that ends after the piece begins; runs wholly left of the view are skipped.
    // This relies on the runs being sorted by their end.
    auto run = std::upper_bound(runs.begin(), runs.end(), from, [](std::size_t b, const LineRun& r) { return b < r.end; });
    const float y = l.row_top(row, f.s.scroll_y) + text_dy;
    std::size_t at = from;
    uint64_t column = piece.c0;
    // Draws the bytes from `at` up to `upto` and moves on past them. The column advances by
    // characters, not bytes: a two-byte letter moves `at` by 2 and `column` by 1. Each part is
    // placed by its own column, so differences in glyph width do not add up along the row.
    auto paint = [&](std::size_t upto, ui::Rgba colour) {
      if (upto <= at) return;
      const std::string_view part = std::string_view(text).substr(at - from, upto - at);
      painter->AddText(l.m.font.font, l.m.font.size, {l.col_x(column, f.s.scroll_x), y}, col(colour), part.data(),
                       part.data() + part.size());
      column += char_count(part);
      at = upto;
    };
    // The text before a run is painted plain, then the run in its colour, both cut to the piece.
    // For a piece of bytes 0 to 20 and a run from 4 to 7, this paints 0 to 4 plain and 4 to 7
    // coloured, and the call after the loop paints 7 to 20 plain. A run that began left of the
    // piece makes the first call do nothing.
    for (; at < to && run != runs.end() && run->start < to; ++run) {
      paint(std::max<std::size_t>(run->start, at), theme.text);
      paint(std::min<std::size_t>(run->end, to), palette[palette_slot(run->kind)]);
    }
    paint(to, theme.text);
  }
}

// Other writers' last changes, then the live session's peers' cursors.
void paint_marks(EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  const double t = ImGui::GetTime();
  bool tag_drawn = false;
  auto draw_mark = [&](const ChangeMark& mark) {
    if (mark.path != f.d.path) return;
    const std::optional<float> fade = mark_fade(std::chrono::duration<double>(f.w.now() - mark.at).count());
    if (!fade) return;
    // A mark's line counts from 0 and may be past the end if the text has since become shorter; it
    // is then shown on the last row.
    const uint64_t row = std::min<uint64_t>(mark.line, f.d.text.lines() - 1);
    const ImVec2 caret{l.col_x(mark.column, f.s.scroll_x), l.row_top(row, f.s.scroll_y)};
    const ui::Rgba colour{uint8_t(mark.who.colour >> 16), uint8_t(mark.who.colour >> 8), uint8_t(mark.who.colour), 255};
    // The caret shows in even half periods of the clock and hides in odd ones. With reduced motion
    // it stays on. The name tag below does not blink.
    if (ui::reduced_motion() || int64_t(std::floor(t / kBlinkHalfPeriod)) % 2 == 0)
      painter->AddRectFilled(caret, {caret.x + 2, caret.y + l.m.row_height}, col(colour, *fade));
    // Room for the sign left of the name, wider for an agent's. The tag's width is 8 + pad + name
    // + 8, so a name 40 points wide gives 68 for a person and 72 for an agent.
    const float pad = mark.who.is_agent ? 16 : 12;
    const ui::KitFont tag_font = ui::ui_font(12, ui::FontWeight::Medium);
    const float name_w = ui::text_size(mark.who.writer_name, tag_font).x;
    const float y0 = tag_below_row(row, l.first_row) ? caret.y + l.m.row_height : caret.y - 18;
    const ui::Rect tag{{caret.x, y0}, {caret.x + 8 + pad + name_w + 8, y0 + 18}};
    const uint32_t ink = mark.who.is_agent ? 0 : ui::contrast_text_colour(mark.who.colour);
    const ui::Rgba text_colour = mark.who.is_agent ? theme.text
                                                   : ui::Rgba{uint8_t(ink >> 16), uint8_t(ink >> 8), uint8_t(ink), 255};
    if (mark.who.is_agent) {
      painter->AddRectFilled(tag.min, tag.max, col(theme.base, *fade), 4);
      painter->AddRect(tag.min, tag.max, col(theme.border, *fade), 4);
      ui::paint_animated_mark(painter, {{caret.x + 8, tag.centre().y - 6}, {caret.x + 20, tag.centre().y + 6}},
                              ui::MarkStyle(2), theme.base, ui::MarkMotion(0), 0, *fade);
    } else {
      painter->AddRectFilled(tag.min, tag.max, col(colour, *fade), 4);
      // The marker painter takes straight alpha: fade the alpha alone.
      ui::paint_marker(painter, {caret.x + 12, tag.centre().y}, 8, mark.who.shape,
                       {text_colour.r, text_colour.g, text_colour.b,
                        uint8_t(std::lround(float(text_colour.a) * std::clamp(*fade, 0.0f, 1.0f)))});
    }
    if (!mark.who.writer_name.empty())
      ui::aligned_text(painter, caret.x + 8 + pad, tag.centre().y, ui::Align::Left, mark.who.writer_name, tag_font,
                       col(text_colour, *fade));
    tag_drawn = true;
  };
  for (const ChangeMark& mark : f.w.change_marks) draw_mark(mark);
  for (const ChangeMark& mark : f.w.code_marks) draw_mark(mark);
  // The blink and the fade go on without any input, so another frame is asked for whenever a tag
  // was drawn.
  if (tag_drawn) f.v.repaint_after = mark_repaint_after(t, ui::reduced_motion());
}

// "// " and the note, at the end of each noted line in view.
void paint_note_tags(const EditorFrame& f, ImDrawList* painter, const ui::Theme& theme) {
  // The same font and size as in note_tags, which measured the click area with them; a change to
  // one must be made in both.
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Monospace, 12.5f);
  for (const NoteTag& tag : f.tags)
    ui::aligned_text(painter, tag.at.x, tag.at.y, ui::Align::Left, tag.label, font, col(theme.faint));
}

// Wavy underlines under the problems.
void paint_underlines(const EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  const uint64_t lines = f.d.text.lines();
  for (const CodeProblem& p : f.d.problems) {
    // A problem's line and column count from 1, and 0 is taken as the first. A line past the end
    // is underlined on the last row.
    const uint64_t row = std::min<uint64_t>(p.line > 0 ? p.line - 1 : 0, lines - 1);
    if (row < l.first_row || row >= l.last_row) continue;
    const uint64_t column = p.column > 0 ? p.column - 1 : 0;
    const uint64_t start = f.d.text.line_start(row).chars, length = f.d.text.line_chars(row);
    // Only a window around the column is read, so a problem in a huge line stays cheap. For column
    // 1000 of a line of 5000 characters, `from` is 744 and 512 characters are read.
    const uint64_t from = column > kUnderlineReach ? column - kUnderlineReach : 0;
    // Taking both ends against the length keeps the count from going below zero: for column 300 in
    // a line of 10 characters, it is 10 less 10, so nothing is read.
    const std::string near = f.d.text.chars_text(start + from, std::min(length, column + kUnderlineReach) - std::min(from, length));
    auto [c0, c1] = underline_range(near, column - from, p.length);
    // The range was found within the window, so its columns are moved back to those of the whole
    // line.
    c0 += from;
    c1 += from;
    // An empty range still gets one column, so that the problem can be seen.
    const float x0 = l.col_x(c0, f.s.scroll_x), x1 = l.col_x(c0 + std::max<uint64_t>(c1 - c0, 1), f.s.scroll_x);
    const float base = l.row_top(row, f.s.scroll_y) + l.m.row_height - 3;
    const ImU32 c = col(p.is_warning ? theme.warning : theme.danger);
    // Each step of 4 points rises 1.5 over the first half and falls back over the second. Starting
    // and stopping at the view's edges keeps a long underline from drawing thousands of strokes
    // off the screen.
    for (float x = std::max(x0, l.r.min.x); x < std::min(x1, l.r.max.x); x += 4) {
      const float xe = std::min(x + 2, x1), xf = std::min(x + 4, x1);
      painter->AddLine({x, base}, {xe, base - 1.5f}, c);
      if (xe < xf) painter->AddLine({xe, base - 1.5f}, {xf, base}, c);
    }
  }
}

// The gutter stays at the view's left edge and hides text scrolled under it.
void paint_gutter(const EditorFrame& f, const EditorLayout& l, ImDrawList* painter, const ui::Theme& theme) {
  const float x0 = l.r.min.x;
  painter->AddRectFilled({x0, l.r.min.y}, {x0 + l.gutter, l.r.max.y}, col(theme.bg));
  const uint64_t current_row = f.d.text.line_of_char(f.d.head);
  // The problems of each row in view, found in one pass: a row of
  // warnings alone shows a warning's dot, any error an error's.
  enum class RowProblems : uint8_t { None, Warnings, Error };
  std::vector<RowProblems> problems(l.last_row - l.first_row, RowProblems::None);
  for (const CodeProblem& p : f.d.problems) {
    if (p.line <= l.first_row || p.line > l.last_row) continue;
    RowProblems& row = problems[p.line - 1 - l.first_row];
    // The enum's order matters: the larger value wins, so a warning that comes after an error does
    // not hide it.
    row = std::max(row, p.is_warning ? RowProblems::Warnings : RowProblems::Error);
  }
  const ui::KitFont note_font = ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 12);
  const std::optional<uint32_t> paused =
      f.v.debug_pause && f.v.debug_pause->file == f.d.path ? std::optional(f.v.debug_pause->line) : std::nullopt;
  for (uint64_t row = l.first_row; row < l.last_row; ++row) {
    const uint64_t n = row + 1;
    const float cy = l.row_top(row, f.s.scroll_y) + l.m.row_height / 2;
    ui::aligned_text(painter, x0 + l.gutter - 14, cy, ui::Align::Right, std::to_string(n), l.m.font,
                     col(row == current_row ? theme.text : theme.faint));
    if (const RowProblems p = problems[row - l.first_row]; p != RowProblems::None)
      painter->AddCircleFilled({x0 + 10, cy}, 3.5f, col(p == RowProblems::Warnings ? theme.warning : theme.danger));
    for (const NoteMarker& note : f.notes)
      if (note.line == n)
        ui::aligned_text(painter, x0 + 21, cy, ui::Align::Centre, ui::icon_glyph(0xF1FC), note_font, col(theme.faint));
    for (const engine::Breakpoint& bp : f.v.breakpoints)
      if (bp.file == f.d.path && bp.line == n) painter->AddCircleFilled({x0 + 10, cy}, 4.5f, col(theme.danger), 16);
    // An empty `paused` equals no line number, so no arrow is drawn when the debugger is not
    // paused in this file.
    if (paused == n) painter->AddTriangleFilled({x0 + 18, cy - 4}, {x0 + 24, cy}, {x0 + 18, cy + 4}, col(theme.text));
  }
}

}  // namespace

// Sets the sizes only; the rows and columns in view stay 0 until scroll_editor has settled the
// scroll. The gutter must be set before view_w() is read, which depends on it.
EditorLayout editor_layout(const ui::Rect& region, const CodeDocument& d) {
  EditorLayout l;
  l.r = region;
  l.m = code_metrics();
  const uint64_t lines = d.text.lines();
  l.gutter = gutter_width(lines, l.m.char_width);
  // Eight columns and two rows are left past the content, and neither size is less than the view,
  // so a short text has nothing to scroll.
  l.text_w = std::max(l.view_w(), double(d.text.longest_line() + 8) * l.m.char_width);
  l.text_h = std::max(double(region.height()), double(lines + 2) * l.m.row_height);
  return l;
}

// The order is wheel, then a pending reveal, then the caret, then the clamp, and only from that
// final scroll the rows and columns in view. Painting and note_tags use those ranges, so this has
// to run before them.
void scroll_editor(EditorFrame& f, EditorLayout& l, bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  TextEditState& s = f.s;
  const Metrics& m = l.m;
  // By the wheel, and to the caret after a key moved it.
  if (hovered) {
    // One notch moves three rows, or with Shift twelve columns.
    if (io.KeyShift) s.scroll_x -= io.MouseWheel * 3 * m.char_width * 4;
    else s.scroll_y -= double(io.MouseWheel) * 3 * m.row_height;
    s.scroll_x -= io.MouseWheelH * m.char_width * 4;
  }
  const double height = l.r.height();
  if (f.d.pending_reveal) {
    const double top = double(*f.d.pending_reveal > 0 ? *f.d.pending_reveal - 1 : 0) * m.row_height;
    if (top - 3 * m.row_height < s.scroll_y || top + 4 * m.row_height > s.scroll_y + height)
      s.scroll_y = top - 3 * m.row_height;
    // Sideways from the line's start, unless what it goes to (a match, a
    // hit's column) lies past the view's right edge.
    const double x = double(row_column(f.d.text, f.d.head).second) * m.char_width;
    s.scroll_x = x + m.char_width > l.view_w() ? x + 8 * m.char_width - l.view_w() : 0;
    // Cleared once served, or each later frame would pull the view back and the user could not
    // scroll away.
    f.d.pending_reveal.reset();
  }
  if (f.reveal_caret) {
    const auto [row, column] = row_column(f.d.text, f.d.head);
    const double top = double(row) * m.row_height;
    // Up and down, the view moves just far enough to show the caret's whole row.
    if (top < s.scroll_y) s.scroll_y = top;
    if (top + m.row_height > s.scroll_y + height) s.scroll_y = top + m.row_height - height;
    const double x = double(column) * m.char_width;
    // Sideways it moves further than needed, so that typing on does not scroll at every key. With
    // characters 8 points wide and a view of 800, a caret at x 1600 sets the scroll to 864 and
    // stands 64 points from the right edge.
    if (x < s.scroll_x) s.scroll_x = std::max(0.0, x - 4 * m.char_width);
    if (x + m.char_width > s.scroll_x + l.view_w()) s.scroll_x = x + 8 * m.char_width - l.view_w();
  }
  // The steps above may overshoot at either end of the content, and this brings them back. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
  s.scroll_y = std::clamp(s.scroll_y, 0.0, std::max(0.0, l.text_h - height));
  s.scroll_x = std::clamp(s.scroll_x, 0.0, std::max(0.0, l.text_w - l.view_w()));
  const double top = l.origin_y(s.scroll_y);
  l.first_row = uint64_t(std::max(0.0, l.row_at(l.r.min.y, s.scroll_y)));
  // Rounded up, so a row cut by the bottom edge is still drawn. With the view from 0 to 400, rows
  // of 20 and a scroll of 50, the rows are 2 up to but not including 23.
  l.last_row = std::min<uint64_t>(f.d.text.lines(), uint64_t(std::max(0.0, std::ceil((l.r.max.y - top) / m.row_height))));
  l.first_col = uint64_t(std::max(0.0, std::floor(s.scroll_x / m.char_width)));
  // The first column may be partly hidden and col_x rounds the scroll, so two columns more are
  // taken to leave no gap at the right edge.
  l.last_col = l.first_col + uint64_t(std::ceil(l.view_w() / m.char_width)) + 2;
}

std::vector<NoteTag> note_tags(const EditorFrame& f, const EditorLayout& l) {
  std::vector<NoteTag> tags;
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Monospace, 12.5f);
  for (const NoteMarker& note : f.notes) {
    const uint64_t row = note.line - 1;
    if (row < l.first_row || row >= l.last_row) continue;
    NoteTag tag{note.id, note.line, note_tag_label(note.text)};
    const ImVec2 size = ui::text_size(tag.label, font);
    // The tag starts three columns after the line's last character, and so moves with the text as
    // it scrolls sideways.
    tag.at = {l.col_x(f.d.text.line_chars(row) + 3, f.s.scroll_x), l.row_top(row, f.s.scroll_y) + l.m.row_height / 2};
    tag.area = ui::Rect{{tag.at.x, tag.at.y - size.y / 2}, {tag.at.x + size.x, tag.at.y + size.y / 2}}.expanded(2);
    tags.push_back(std::move(tag));
  }
  return tags;
}

// Looks in f.tags first, so these must have been filled by note_tags for this frame. A note
// already saved is matched by its id, a new one by its line.
std::optional<std::pair<float, float>> note_window_anchor(const EditorFrame& f, const EditorLayout& l) {
  const std::optional<NoteEditor>& editor = f.w.note_editor;
  if (!editor || editor->path != f.d.path) return std::nullopt;
  // A note being edited opens under its own tag, wherever its code went.
  for (const NoteTag& tag : f.tags)
    if (editor->editing ? tag.id == *editor->editing : tag.line == editor->line)
      return std::pair{tag.at.x, l.row_top(tag.line, f.s.scroll_y) + 4};
  // Reached when no tag in view matches, as for a new note or one scrolled away. A line outside
  // the text gives no anchor.
  if (editor->line < 1 || editor->line > f.d.text.lines()) return std::nullopt;
  return std::pair{l.col_x(2, f.s.scroll_x), l.row_top(editor->line, f.s.scroll_y) + 4};
}

// Later layers cover earlier ones. The gutter comes last because text, marks and the caret may
// reach under it when scrolled sideways.
void paint_editor(EditorFrame& f, const EditorLayout& l, ImDrawList* painter) {
  const ui::Theme theme = ui::ui_theme();
  ImGui::PushClipRect(l.r.min, l.r.max, true);
  paint_bands(f, l, painter, theme);
  paint_text(f, l, painter, theme);
  paint_marks(f, l, painter, theme);
  paint_note_tags(f, painter, theme);
  paint_underlines(f, l, painter, theme);
  if (f.v.editor_focused) {
    const auto [row, c] = row_column(f.d.text, f.d.head);
    const float x = l.col_x(c, f.s.scroll_x), y = l.row_top(row, f.s.scroll_y);
    painter->AddRectFilled({x, y}, {x + 2, y + l.m.row_height}, col(theme.text));
  }
  paint_gutter(f, l, painter, theme);
  ImGui::PopClipRect();
}

}  // namespace hv::code::view_detail
