#include "code/view/code_editor.h"

#include <algorithm>
#include <cmath>

#include "code/syntax/highlight_code.h"
#include "code/text/positions.h"
#include "code/text/unicode.h"
#include "code/view/change_marks.h"
#include "code/view/view_common.h"
#include "ui/mark/mark_painter.h"
#include "ui/mark/marker_shape.h"
#include "ui/widgets/text_layout.h"

namespace hv::code {

using namespace view_detail;

namespace {

bool identifier_char(char32_t c) { return c == '_' || is_alphabetic(c) || is_numeric(c); }

std::string_view line_text(std::string_view text, const LineTable& lines, uint64_t row) {
  const std::size_t b0 = lines.byte_starts[row];
  const std::size_t b1 = row + 1 < lines.byte_starts.size() ? lines.byte_starts[row + 1] - 1 : text.size();
  return text.substr(b0, b1 - b0);
}

UndoPoint point_of(const CodeDocument& d) { return {d.text, d.anchor, d.head}; }

struct EditorFrame {
  CodeWorkspace& w;
  WorkshopView& v;
  CodeDocument& d;
  TextEditState& s;
  bool text_changed = false;
  bool reveal_caret = false;
};

// An edit's result into the document and the text edit, with its undo point.
void apply_result(EditorFrame& f, EditResult r, bool closes_completion = true) {
  if (closes_completion) f.w.completions.reset();
  if (r.text != f.d.text) {
    // An open run already holds the state it goes back to: the text is not copied again.
    f.s.history.before_change(f.s.history.run_open() ? UndoPoint{} : point_of(f.d), f.w.now());
    f.d.set_text(std::move(r.text), f.w.now());
    f.text_changed = true;
  }
  f.d.anchor = f.s.anchor = r.anchor;
  f.d.head = f.s.head = r.head;
  f.reveal_caret = true;
}

void accept_completion(EditorFrame& f, std::optional<std::size_t> index) {
  if (!f.w.completions) return;
  const CompletionList list = std::move(*f.w.completions);
  f.w.completions.reset();
  const std::size_t i = index.value_or(list.selected);
  if (i >= list.items.size()) return;
  const CompletionItem& item = list.items[i];
  ReplacedText r = replace_char_range(f.d.text, list.start, f.d.head, item.insert.value_or(item.label));
  apply_result(f, {std::move(r.text), r.anchor, r.head}, false);
  f.w.focus_editor = true;
}

// The key table, then the plain editing keys and typing.
void editor_keys(EditorFrame& f) {
  CodeDocument& d = f.d;
  if (f.w.completions) {
    CompletionList& list = *f.w.completions;
    const std::size_t n = list.items.size();
    if (take_chord({key::kEscape})) {
      f.w.completions.reset();
    } else if (take_chord({key::kDown})) {
      list.selected = (list.selected + 1) % n;
    } else if (take_chord({key::kUp})) {
      list.selected = (list.selected + n - 1) % n;
    } else if (take_chord({key::kEnter}) || take_chord({key::kTab})) {
      accept_completion(f, std::nullopt);
      return;
    }
  }
  std::optional<EditResult> command;
  if (take_chord({key::kSlash, true})) {
    command = toggle_line_comment(d.text, d.language, d.anchor, d.head);
  } else if (take_chord({key::kUp, false, true, true})) {
    command = duplicate_lines(d.text, false, d.anchor, d.head);
  } else if (take_chord({key::kDown, false, true, true})) {
    command = duplicate_lines(d.text, true, d.anchor, d.head);
  } else if (take_chord({key::kUp, false, false, true})) {
    command = move_lines(d.text, false, d.anchor, d.head);
  } else if (take_chord({key::kDown, false, false, true})) {
    command = move_lines(d.text, true, d.anchor, d.head);
  } else if (take_chord({key::letter('K'), true, true})) {
    command = delete_lines(d.text, d.anchor, d.head);
  } else if (take_chord({key::letter('L'), true})) {
    command = select_lines(d.text, d.anchor, d.head);
  } else if (take_chord({key::kTab, false, true})) {
    command = outdent_lines(d.text, d.anchor, d.head);
  } else if (take_chord({key::kTab})) {
    command = indent_lines(d.text, d.anchor, d.head);
  } else if (take_chord({key::kEnter}) || take_chord({key::kPadEnter})) {
    command = newline_with_indent(d.text, d.anchor, d.head);
  }
  if (command) {
    apply_result(f, std::move(*command));
    return;
  }

  // Undo and redo.
  if (take_exact({key::letter('Z'), true, true}) || take_exact({key::letter('Y'), true})) {
    if (auto p = f.s.history.redo(point_of(d))) apply_result(f, {std::move(p->text), p->anchor, p->head});
    return;
  }
  if (take_exact({key::letter('Z'), true})) {
    if (auto p = f.s.history.undo(point_of(d))) {
      f.w.completions.reset();
      d.set_text(std::move(p->text), f.w.now());
      f.text_changed = true;
      d.anchor = f.s.anchor = p->anchor;
      d.head = f.s.head = p->head;
      f.reveal_caret = true;
    }
    return;
  }
  if (take_exact({key::letter('A'), true})) {
    d.anchor = f.s.anchor = 0;
    d.head = f.s.head = char_count(d.text);
    return;
  }
  const bool copy = take_exact({key::letter('C'), true});
  const bool cut = !copy && take_exact({key::letter('X'), true});
  if (copy || cut) {
    if (d.anchor != d.head) ImGui::SetClipboardText(selected_text(d.text, d.anchor, d.head).c_str());
    if (cut && d.anchor != d.head) apply_result(f, type_text(d.text, d.anchor, d.head, ""));
    return;
  }
  if (take_exact({key::letter('V'), true})) {
    if (const char* clip = ImGui::GetClipboardText()) apply_result(f, type_text(d.text, d.anchor, d.head, normalize_text(clip)));
    return;
  }
  if (take_chord({key::kBackspace})) {
    apply_result(f, erase_back(d.text, d.anchor, d.head), false);
    return;
  }
  if (take_chord({key::kDelete})) {
    apply_result(f, erase_forward(d.text, d.anchor, d.head));
    return;
  }
  // Moves: Shift extends, Ctrl moves by words or to the text's ends.
  const ImGuiIO& io = ImGui::GetIO();
  const bool extend = io.KeyShift, ctrl = io.KeyCtrl;
  struct MoveKey {
    int key;
    CaretMove plain, with_ctrl;
  };
  static constexpr MoveKey kMoves[] = {
      {key::kLeft, CaretMove::Left, CaretMove::WordLeft},       {key::kRight, CaretMove::Right, CaretMove::WordRight},
      {key::kUp, CaretMove::Up, CaretMove::Up},                 {key::kDown, CaretMove::Down, CaretMove::Down},
      {key::kHome, CaretMove::LineStart, CaretMove::TextStart}, {key::kEnd, CaretMove::LineEnd, CaretMove::TextEnd},
      {key::kPageUp, CaretMove::PageUp, CaretMove::PageUp},     {key::kPageDown, CaretMove::PageDown, CaretMove::PageDown},
  };
  for (const MoveKey& m : kMoves) {
    if (io.KeyAlt || !ImGui::IsKeyPressed(m.key, true)) continue;
    ImGui::GetIO().KeysDownDuration[m.key] = 1e-4f;
    f.s.anchor = d.anchor;
    f.s.head = d.head;
    move_caret(d.text, f.v.lines.starts, f.s, ctrl ? m.with_ctrl : m.plain, extend);
    d.anchor = f.s.anchor;
    d.head = f.s.head;
    f.reveal_caret = true;
    return;
  }
  // Typing: the characters of this frame, without the ones Ctrl chords made.
  if (ctrl && !io.KeyAlt) return;
  std::string typed;
  for (ImWchar c : io.InputQueueCharacters) {
    if (c < 0x20 || c == 0x7F) continue;
    char buf[5] = {};
    ImTextCharToUtf8(buf, c);
    typed += buf;
  }
  ImGui::GetIO().InputQueueCharacters.resize(0);
  if (!typed.empty()) apply_result(f, type_text(d.text, d.anchor, d.head, typed), false);
}

void update_completion(EditorFrame& f, bool explicit_request) {
  CodeDocument& d = f.d;
  CodeWorkspace& w = f.w;
  if (d.language == CodeLanguage::Rust || d.language == CodeLanguage::Go) {
    // The language server answers; a typed word character, "." or "::" asks it.
    const WordBefore before = word_before(d.text, d.head);
    const std::size_t b = byte_of_char(d.text, d.head);
    const char last = b > 0 ? d.text[b - 1] : '\0';
    const bool asks = !before.prefix.empty() || last == '.' || (b > 1 && d.text.compare(b - 2, 2, "::") == 0);
    if (explicit_request || (f.text_changed && asks)) w.server_completion_requested = true;
    else if (f.text_changed) w.completions.reset();
    else if (w.completions && (w.completions->start > d.head || before.start != w.completions->start))
      w.completions.reset();
    return;
  }
  if (!f.text_changed && !explicit_request) {
    if (w.completions) {
      const auto [row, column] = row_column(f.v.lines, d.head);
      const WordBefore before = word_before(line_text(d.text, f.v.lines, row), column);
      if (before.start + f.v.lines.starts[row] != w.completions->start || before.prefix.empty()) w.completions.reset();
    }
    return;
  }
  // The word before the caret within its row, and the document's words as
  // the view keeps them by line.
  const auto [row, column] = row_column(f.v.lines, d.head);
  WordBefore before = word_before(line_text(d.text, f.v.lines, row), column);
  before.start += f.v.lines.starts[row];
  if (text_chars(before.prefix).size() < (explicit_request ? 1u : 2u)) {
    w.completions.reset();
    return;
  }
  ensure_words(f.v, d);
  const std::vector<std::string> words =
      f.v.words.matching(before.prefix, kMaxCompletions + api_matches(before.prefix, d.language, w.functions));
  w.completions = completion_list(before, d.language, w.functions, explicit_request, words);
}

}  // namespace

std::pair<uint64_t, uint64_t> row_column(const LineTable& lines, uint64_t index) {
  const auto it = std::upper_bound(lines.starts.begin(), lines.starts.end(), index);
  const uint64_t row = it == lines.starts.begin() ? 0 : uint64_t(it - lines.starts.begin() - 1);
  return {row, index - lines.starts[row]};
}

std::pair<uint64_t, uint64_t> underline_range(std::string_view line, uint64_t column, uint64_t length) {
  const std::vector<char32_t> chars = text_chars(line);
  if (length > 0) return {column, column + length};
  uint64_t start = std::min<uint64_t>(column, chars.size()), end = start;
  while (start > 0 && identifier_char(chars[start - 1])) --start;
  while (end < chars.size() && identifier_char(chars[end])) ++end;
  if (start == end) return {column, column + 1};
  return {start, end};
}

std::vector<uint64_t> indent_guide_columns(std::string_view line) {
  std::vector<uint64_t> out;
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return out;
  uint64_t spaces = 0;
  while (spaces < line.size() && line[spaces] == ' ') ++spaces;
  if (spaces <= 4) return out;
  for (uint64_t c = 4; c < spaces; c += 4) out.push_back(c);
  return out;
}

float gutter_width(uint64_t lines, float char_width) {
  uint64_t digits = 1;
  for (uint64_t n = lines; n >= 10; n /= 10) ++digits;
  return float(std::max<uint64_t>(3, digits)) * char_width + 28 + 12;
}

void show_code_editor(CodeWorkspace& w, WorkshopView& v, const ui::Rect& r) {
  const ui::Theme theme = ui::ui_theme();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  CodeDocument* doc = w.current_document();
  if (!doc) {
    ui::aligned_text(painter, r.centre().x, r.centre().y, ui::Align::Centre, "No File Open",
                     ui::kit_font(ui::FontFamily::Proportional, 13), col(theme.faint));
    return;
  }
  CodeDocument& d = *doc;
  const bool fresh = !v.edits.contains(d.path);
  TextEditState& s = v.edits[d.path];
  if (fresh) {
    s.anchor = d.anchor;
    s.head = d.head;
  }
  EditorFrame f{w, v, d, s};
  if (d.pending_selection) {
    d.anchor = s.anchor = d.pending_selection->first;
    d.head = s.head = d.pending_selection->second;
    d.pending_selection.reset();
    f.reveal_caret = true;
  }
  const SyntaxPalette palette = syntax_palette(theme);
  refresh_text_caches(v, d, palette);
  const Metrics m = code_metrics();
  const ImGuiID editor_id = ImGui::GetID(("halvern-code-editor " + d.path).c_str());
  if (std::exchange(w.focus_editor, false)) v.editor_focused = true;

  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::IsMouseHoveringRect(r.min, r.max) && ImGui::IsWindowHovered();
  if (ImGui::IsMouseClicked(0) && !hovered) v.editor_focused = false;
  // A palette, prompt or dialog over the editor takes the keys from the
  // frame it opens, before its own field has them.
  const bool overlay = w.palette_query || w.note_editor || w.file_prompt || w.close_prompt;
  const bool has_keys = v.editor_focused && !overlay && !io.WantTextInput && ImGui::GetActiveID() == 0;
  s.history.tick(w.now());
  if (has_keys) {
    editor_keys(f);
    refresh_text_caches(v, d, palette);
  }
  const LineTable& lines = v.lines;
  const uint64_t line_count = lines.starts.size();
  const float gutter = gutter_width(line_count, m.char_width);
  const float text_w = std::max(r.width() - gutter, float(lines.longest + 8) * m.char_width);
  const float text_h = std::max(r.height(), float(line_count + 2) * m.row_height);

  // Scrolling by the wheel, and to the caret after a key moved it.
  if (hovered) {
    if (io.KeyShift) s.scroll_x -= io.MouseWheel * 3 * m.char_width * 4;
    else s.scroll_y -= io.MouseWheel * 3 * m.row_height;
    s.scroll_x -= io.MouseWheelH * m.char_width * 4;
  }
  const auto [caret_row, caret_col] = row_column(lines, d.head);
  if (d.pending_reveal) {
    const float top = float(*d.pending_reveal > 0 ? *d.pending_reveal - 1 : 0) * m.row_height;
    if (top - 3 * m.row_height < s.scroll_y || top + 4 * m.row_height > s.scroll_y + r.height())
      s.scroll_y = top - 3 * m.row_height;
    s.scroll_x = 0;
    d.pending_reveal.reset();
  }
  if (f.reveal_caret) {
    const float top = float(caret_row) * m.row_height;
    if (top < s.scroll_y) s.scroll_y = top;
    if (top + m.row_height > s.scroll_y + r.height()) s.scroll_y = top + m.row_height - r.height();
    const float x = float(caret_col) * m.char_width;
    const float view_w = r.width() - gutter;
    if (x < s.scroll_x) s.scroll_x = std::max(0.0f, x - 4 * m.char_width);
    if (x + m.char_width > s.scroll_x + view_w) s.scroll_x = x + 8 * m.char_width - view_w;
  }
  s.scroll_y = std::clamp(s.scroll_y, 0.0f, std::max(0.0f, text_h - r.height()));
  s.scroll_x = std::clamp(s.scroll_x, 0.0f, std::max(0.0f, text_w - (r.width() - gutter)));

  const ImVec2 origin{std::round(r.min.x - s.scroll_x), std::round(r.min.y - s.scroll_y)};
  const float text_x = origin.x + gutter;
  const float clip_x = r.min.x;
  const uint64_t first_row = uint64_t(std::max(0.0f, std::floor((r.min.y - origin.y) / m.row_height)));
  const uint64_t last_row =
      std::min<uint64_t>(line_count, uint64_t(std::max(0.0f, std::ceil((r.max.y - origin.y) / m.row_height))));
  auto row_top = [&](uint64_t row) { return origin.y + float(row) * m.row_height; };
  auto col_x = [&](uint64_t c) { return text_x + float(c) * m.char_width; };

  // Pointer: the gutter toggles breakpoints in Luau and Rhai; the text places
  // the caret, Shift extends, a drag selects.
  const bool breakpoints_allowed = d.language == CodeLanguage::Luau || d.language == CodeLanguage::Rhai;
  const ImVec2 mouse = io.MousePos;
  const bool in_gutter = hovered && mouse.x < clip_x + gutter;
  auto char_under = [&](ImVec2 p) {
    const int64_t row = int64_t(std::floor((p.y - origin.y) / m.row_height));
    if (row < 0) return uint64_t(0);
    if (uint64_t(row) >= line_count) return lines.total_chars;
    const uint64_t column = uint64_t(std::max(0.0f, std::round((p.x - text_x) / m.char_width)));
    return char_at_row_column(d.text, lines.starts, uint64_t(row), column);
  };
  if (in_gutter && breakpoints_allowed) ui::request_cursor(ui::CursorKind::Pointer);
  else if (hovered && !in_gutter) ui::request_cursor(ui::CursorKind::Text);
  if (hovered && ImGui::IsMouseClicked(0)) {
    v.editor_focused = true;
    if (in_gutter) {
      if (breakpoints_allowed && m.row_height > 0 && mouse.y >= origin.y) {
        const uint64_t row = uint64_t((mouse.y - origin.y) / m.row_height);
        if (row < line_count) v.debug_actions.push_back(debug_action::ToggleBreakpoint{d.path, uint32_t(row + 1)});
      }
    } else {
      const uint64_t at = char_under(mouse);
      d.head = s.head = at;
      if (!io.KeyShift) d.anchor = s.anchor = at;
      s.dragging = true;
      w.completions.reset();
    }
  }
  if (s.dragging) {
    if (ImGui::IsMouseDown(0)) d.head = s.head = char_under(mouse);
    else s.dragging = false;
  }
  (void)editor_id;

  // Behind the text: the current line, the selection, find matches over it
  // (the current match is the selection after a find step), indent
  // guides, the bracket pair and the paused line.
  ImGui::PushClipRect(r.min, r.max, true);
  const float band_x1 = text_x + text_w;
  const auto [current_row, unused] = row_column(lines, d.head);
  (void)unused;
  painter->AddRectFilled({text_x, row_top(current_row)}, {band_x1, row_top(current_row) + m.row_height},
                         col(theme.code_15));
  if (d.anchor != d.head) {
    const uint64_t lo = std::min(d.anchor, d.head), hi = std::max(d.anchor, d.head);
    const auto [r0, c0] = row_column(lines, lo);
    const auto [r1, c1] = row_column(lines, hi);
    for (uint64_t row = std::max(r0, first_row); row <= r1 && row < last_row; ++row) {
      const uint64_t row_len = (row + 1 < line_count ? lines.starts[row + 1] - 1 : lines.total_chars) - lines.starts[row];
      const uint64_t a = row == r0 ? c0 : 0, b = row == r1 ? c1 : row_len + 1;
      painter->AddRectFilled({col_x(a), row_top(row)}, {col_x(b), row_top(row) + m.row_height}, col(theme.accent_soft));
    }
  }
  if (w.find.bar_open) {
    for (std::size_t i = 0; i < w.find.matches.size(); ++i) {
      const CharRange& match = w.find.matches[i];
      const auto [row, c0] = row_column(lines, match.start);
      if (row < first_row || row >= last_row) continue;
      const bool current = w.find.current_match == i;
      painter->AddRectFilled({col_x(c0), row_top(row)}, {col_x(c0 + (match.end - match.start)), row_top(row) + m.row_height},
                             col(current ? theme.code_17 : theme.code_16));
    }
  }
  for (uint64_t row = first_row; row < last_row; ++row)
    for (uint64_t c : indent_guide_columns(line_text(d.text, lines, row))) {
      const float x = std::round(col_x(c)) + 0.5f;
      painter->AddLine({x, row_top(row)}, {x, row_top(row) + m.row_height}, col(theme.border));
    }
  if (auto pair = bracket_pair(d.text, d.head)) {
    for (uint64_t at : {pair->first, pair->second}) {
      const auto [row, c] = row_column(lines, at);
      if (row < first_row || row >= last_row) continue;
      painter->AddRect({col_x(c), row_top(row)}, {col_x(c + 1), row_top(row) + m.row_height}, col(theme.faint));
    }
  }
  const std::optional<uint32_t> paused_line =
      v.debug_pause && v.debug_pause->file == d.path ? std::optional(v.debug_pause->line) : std::nullopt;
  if (paused_line && *paused_line >= 1 && *paused_line <= line_count)
    painter->AddRectFilled({text_x, row_top(*paused_line - 1)}, {band_x1, row_top(*paused_line - 1) + m.row_height},
                           col(theme.active));

  // The text: the whole document's highlight runs, painted for the rows in view.
  const HighlightRuns& runs = v.highlight.runs;
  const float text_dy = std::round((m.row_height - m.font.size) / 2);
  const float max_columns = (r.max.x - text_x) / m.char_width + 1;
  for (uint64_t row = first_row; row < last_row; ++row) {
    const std::string_view line = line_text(d.text, lines, row);
    const std::size_t b0 = lines.byte_starts[row];
    auto it = std::upper_bound(runs.begin(), runs.end(), b0, [](std::size_t b, const HighlightRun& run) { return b < run.end; });
    std::size_t b = 0;
    uint64_t column = 0;
    const float y = row_top(row) + text_dy;
    auto paint = [&](std::size_t upto, ui::Rgba colour) {
      if (upto <= b) return;
      const std::string_view piece = line.substr(b, upto - b);
      if (float(column) < max_columns && m.font.font)
        painter->AddText(m.font.font, m.font.size, {col_x(column), y}, col(colour), piece.data(), piece.data() + piece.size());
      column += char_count(piece);
      b = upto;
    };
    while (b < line.size()) {
      if (it == runs.end() || it->start >= b0 + line.size()) {
        paint(line.size(), theme.text);
        break;
      }
      const std::size_t run_start = it->start > b0 ? it->start - b0 : 0;
      const std::size_t run_end = std::min(it->end - b0, line.size());
      if (run_start > b) paint(run_start, theme.text);
      paint(run_end, palette[palette_slot(it->kind)]);
      if (it->end <= b0 + line.size()) ++it;
    }
  }

  // Other writers' last changes, then the live session's peers' cursors.
  const double t = ImGui::GetTime();
  bool tag_drawn = false;
  auto draw_mark = [&](const ChangeMark& mark) {
    if (mark.path != d.path) return;
    const double elapsed = std::chrono::duration<double>(w.now() - mark.at).count();
    const std::optional<float> fade = mark_fade(elapsed);
    if (!fade) return;
    const uint64_t row = std::min<uint64_t>(mark.line, line_count - 1);
    const ImVec2 caret{col_x(mark.column), row_top(row)};
    const ui::Rgba colour{uint8_t(mark.who.colour >> 16), uint8_t(mark.who.colour >> 8), uint8_t(mark.who.colour), 255};
    if (ui::reduced_motion() || int64_t(std::floor(t / kBlinkHalfPeriod)) % 2 == 0)
      painter->AddRectFilled(caret, {caret.x + 2, caret.y + m.row_height}, col(colour, *fade));
    const float pad = mark.who.is_agent ? 16 : 12;
    const ui::KitFont tag_font = ui::ui_font(12, ui::FontWeight::Medium);
    const float name_w = ui::text_size(mark.who.writer_name, tag_font).x;
    const float y0 = tag_below_row(row, first_row) ? caret.y + m.row_height : caret.y - 18;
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
  for (const ChangeMark& mark : w.change_marks) draw_mark(mark);
  for (const ChangeMark& mark : w.code_marks) draw_mark(mark);
  if (tag_drawn) v.repaint_after = mark_repaint_after(t, ui::reduced_motion());

  // Wavy underlines under the problems.
  for (const CodeProblem& p : d.problems) {
    const uint64_t row = std::min<uint64_t>(p.line > 0 ? p.line - 1 : 0, line_count - 1);
    if (row < first_row || row >= last_row) continue;
    const auto [c0, c1] = underline_range(line_text(d.text, lines, row), p.column > 0 ? p.column - 1 : 0, p.length);
    const float x0 = col_x(c0), x1 = col_x(c0 + std::max<uint64_t>(c1 - c0, 1));
    const float base = row_top(row) + m.row_height - 3;
    const ImU32 c = col(p.is_warning ? theme.warning : theme.danger);
    for (float x = x0; x < x1; x += 4) {
      const float xe = std::min(x + 2, x1), xf = std::min(x + 4, x1);
      painter->AddLine({x, base}, {xe, base - 1.5f}, c);
      if (xe < xf) painter->AddLine({xe, base - 1.5f}, {xf, base}, c);
    }
  }

  // The caret, while the editor has the keyboard.
  if (v.editor_focused) {
    const auto [row, c] = row_column(lines, d.head);
    painter->AddRectFilled({col_x(c), row_top(row)}, {col_x(c) + 2, row_top(row) + m.row_height}, col(theme.text));
  }

  // The gutter stays at the view's left edge and hides text scrolled under it.
  painter->AddRectFilled({clip_x, r.min.y}, {clip_x + gutter, r.max.y}, col(theme.bg));
  for (uint64_t row = first_row; row < last_row; ++row) {
    const uint64_t n = row + 1;
    const float cy = row_top(row) + m.row_height / 2;
    const bool is_current = row == current_row;
    ui::aligned_text(painter, clip_x + gutter - 14, cy, ui::Align::Right, std::to_string(n), m.font,
                     col(is_current ? theme.text : theme.faint));
    for (const CodeProblem& p : d.problems)
      if (p.line == n) {
        painter->AddCircleFilled({clip_x + 10, cy}, 3, col(p.is_warning ? theme.warning : theme.danger));
        break;
      }
    for (const engine::Breakpoint& bp : v.breakpoints)
      if (bp.file == d.path && bp.line == n) painter->AddCircleFilled({clip_x + 10, cy}, 4.5f, col(theme.danger), 16);
    if (paused_line == n)
      painter->AddTriangleFilled({clip_x + 18, cy - 4}, {clip_x + 24, cy}, {clip_x + 18, cy + 4}, col(theme.text));
  }
  ImGui::PopClipRect();

  // Completion after the viewport, with the explicit request of this frame.
  update_completion(f, std::exchange(v.completion_requested, false));
  v.completion_anchor.reset();
  if (w.completions) {
    const auto [row, c] = row_column(lines, w.completions->start);
    v.completion_anchor = ImVec2{col_x(c), row_top(row) + m.row_height + 2};
  }
  d.anchor = s.anchor;
  d.head = s.head;
  s.anchor = d.anchor;
}

void show_completion_popup(CodeWorkspace& w, WorkshopView& v) {
  if (!w.completions || !v.completion_anchor) return;
  CodeDocument* d = w.current_document();
  if (!d) return;
  const ui::Theme theme = ui::ui_theme();
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Monospace, 13);
  const ui::KitFont detail_font = ui::kit_font(ui::FontFamily::Proportional, 11.5f);
  const float row_h = 22, width = 320;
  const CompletionList list = *w.completions;
  std::optional<std::size_t> clicked;
  ImGui::SetNextWindowPos(*v.completion_anchor);
  ImGui::SetNextWindowSize({width, row_h * float(list.items.size()) + 8});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 4});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme.surface));
  ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border));
  if (ImGui::Begin("##halvern-code-completion", nullptr, kPanelFlags & ~ImGuiWindowFlags_NoBringToFrontOnFocus)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ImDrawList* p = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::PushID(int(i));
      if (ImGui::InvisibleButton("row", {width, row_h})) clicked = i;
      ImGui::PopID();
      if (i == list.selected) p->AddRectFilled(at, {at.x + width, at.y + row_h}, col(theme.accent_soft));
      else if (ImGui::IsItemHovered()) p->AddRectFilled(at, {at.x + width, at.y + row_h}, col(theme.hover));
      ui::aligned_text(p, at.x + 10, at.y + row_h / 2, ui::Align::Left, list.items[i].label, font, col(theme.text));
      ui::aligned_text(p, at.x + width - 10, at.y + row_h / 2, ui::Align::Right, list.items[i].detail, detail_font,
                       col(theme.faint));
    }
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(2);
  if (clicked) {
    TextEditState& s = v.edits[d->path];
    EditorFrame f{w, v, *d, s};
    accept_completion(f, clicked);
  }
}

}  // namespace hv::code
