#include "code/view/code_editor.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "code/text/positions.h"
#include "code/text/unicode.h"
#include "code/view/editor_frame.h"
#include "code/view/workshop_rules.h"
#include "platform/text/utf8.h"
#include "ui/input/input_queue.h"
#include "ui/kit/kit.h"
#include "ui/kit/scroll_bars.h"
#include "ui/widgets/text_layout.h"

namespace hv::code {

using namespace view_detail;

namespace {

bool identifier_char(char32_t c) { return c == '_' || is_alphabetic(c) || is_numeric(c); }

// An edit of the text edit's own into the document, the selection after it.
void apply_edit(EditorFrame& f, const TextEdit& e, bool closes_completion = true) {
  if (closes_completion) f.w.completions.reset();
  if (f.d.edit(e.op, f.w.input_time())) f.text_changed = true;
  f.d.anchor = f.s.anchor = e.anchor;
  f.d.head = f.s.head = e.head;
  f.reveal_caret = true;
}

void accept_completion(EditorFrame& f, std::optional<std::size_t> index) {
  if (!f.w.completions) return;
  const CompletionList list = std::move(*f.w.completions);
  f.w.completions.reset();
  const std::size_t i = index.value_or(list.selected);
  if (i >= list.items.size()) return;
  const std::string& with = completion_text(list.items[i]);
  const uint64_t from = std::min<uint64_t>(list.start, f.d.head);
  apply_edit(f, {replacing(f.d.text.chars(), from, f.d.head, with), from + count_chars(with), from + count_chars(with)},
             false);
  f.completion_taken = true;
  f.w.focus_editor = true;
}

// A line command run `times` times, the completion list closed.
void run_line_commands(EditorFrame& f, LineCommand command, int times) {
  f.w.completions.reset();
  f.d.anchor = f.s.anchor;
  f.d.head = f.s.head;
  const uint64_t version = f.d.version;
  for (int i = 0; i < times; ++i) run_line_command(f.d, command, f.w.input_time());
  f.text_changed = f.text_changed || f.d.version != version;
  f.s.anchor = f.d.anchor;
  f.s.head = f.d.head;
  f.reveal_caret = true;
}

const ui::CountedKeys& counted_keys();

// Where the editor's keys come from in one step: the frame's own, read as
// `take_chord` reads them, or a single press of the frame's typing in order
// (`ui::typed_steps`), read once with the modifiers held with it.
class KeySource {
 public:
  // The frame's keys; with `in_order`, the presses of the keys the editor
  // counts came in the frame's typing already, and only their repeats are
  // read here.
  static KeySource of_frame(bool in_order) {
    KeySource k;
    k.in_order_ = in_order;
    return k;
  }
  static KeySource of_press(const ui::TypedStep& press) {
    KeySource k;
    k.press_ = press;
    return k;
  }
  bool ctrl() const { return press_ ? (press_->mods & ui::kModCtrl) != 0 : ImGui::GetIO().KeyCtrl; }
  bool shift() const { return press_ ? (press_->mods & ui::kModShift) != 0 : ImGui::GetIO().KeyShift; }
  bool alt() const { return press_ ? (press_->mods & ui::kModAlt) != 0 : ImGui::GetIO().KeyAlt; }

  // The chord's presses, as `take_chord` counts them.
  int take(Chord c, bool repeat = true) {
    if (ctrl() != c.ctrl || (c.shift && !shift()) || (c.alt && !alt())) return 0;
    return take_key(c.key, repeat);
  }
  // The same with every modifier exactly as named.
  int take_exact(Chord c) {
    if (shift() != c.shift || alt() != c.alt) return 0;
    return take(c);
  }
  // The key's presses whatever the modifiers, taken.
  int take_key(int key, bool repeat = true) {
    if (press_) {
      if (taken_ || press_->key != key) return 0;
      taken_ = true;
      return 1;
    }
    ImGuiIO& io = ImGui::GetIO();
    uint8_t mods = 0;
    if (io.KeyCtrl) mods |= ui::kModCtrl;
    if (io.KeyShift) mods |= ui::kModShift;
    if (io.KeyAlt) mods |= ui::kModAlt;
    if (io.KeySuper) mods |= ui::kModSuper;
    const bool counted = in_order_ && counted_keys().counts(key, mods);
    const int presses = counted ? (repeat ? ui::key_repeats(key) : 0) : ui::key_presses(key, repeat);
    if (presses == 0) return 0;
    // Not 0, which reads as pressed, and below the repeat delay.
    io.KeysDownDuration[key] = 1e-4f;
    return presses;
  }

 private:
  std::optional<ui::TypedStep> press_;
  bool in_order_ = false;
  bool taken_ = false;
};

// The open completion list's keys; true when one of them acted.
bool completion_keys(EditorFrame& f, KeySource& keys) {
  if (!f.w.completions) return false;
  CompletionList& list = *f.w.completions;
  const std::size_t n = list.items.size();
  if (keys.take({key::kEscape})) {
    f.w.completions.reset();
    f.w.pending_completion.reset();
    return false;
  }
  if (const int down = keys.take({key::kDown})) {
    list.selected = (list.selected + down) % n;
  } else if (const int up = keys.take({key::kUp})) {
    list.selected = (list.selected + n - up % n) % n;
  } else {
    const int enters = keys.take({key::kEnter});
    const int tabs = enters ? 0 : keys.take({key::kTab});
    if (enters == 0 && tabs == 0) return false;
    accept_completion(f, std::nullopt);
    // Quick taps after the one that chose do what the key does with no
    // list open.
    run_line_commands(f, enters ? LineCommand::NewLine : LineCommand::Indent, enters + tabs - 1);
    return true;
  }
  return false;
}

// The line command of the frame's keys, and how many times it runs.
std::optional<std::pair<LineCommand, int>> line_command_key(KeySource& keys) {
  struct CommandKey {
    Chord chord;
    LineCommand command;
  };
  // Longer chords first: a held Shift or Alt does not stop a shorter one.
  static constexpr CommandKey kKeys[] = {
      {{key::kSlash, true}, LineCommand::ToggleComment},
      {{key::kUp, false, true, true}, LineCommand::DuplicateUp},
      {{key::kDown, false, true, true}, LineCommand::DuplicateDown},
      {{key::kUp, false, false, true}, LineCommand::MoveUp},
      {{key::kDown, false, false, true}, LineCommand::MoveDown},
      {{key::letter('K'), true, true}, LineCommand::DeleteLines},
      {{key::letter('L'), true}, LineCommand::SelectLines},
      {{key::kTab, false, true}, LineCommand::Outdent},
      {{key::kTab}, LineCommand::Indent},
      {{key::kEnter}, LineCommand::NewLine},
      {{key::kPadEnter}, LineCommand::NewLine},
  };
  for (const CommandKey& k : kKeys)
    if (const int presses = keys.take(k.chord)) return std::pair{k.command, presses};
  return std::nullopt;
}

// Undo, redo, select all, the clipboard and erasing, each as many times as
// its key acted; true when one of them acted.
bool edit_keys(EditorFrame& f, KeySource& keys) {
  CodeDocument& d = f.d;
  int redo = keys.take_exact({key::letter('Z'), true, true});
  if (!redo) redo = keys.take_exact({key::letter('Y'), true});
  const int undo = redo ? 0 : keys.take_exact({key::letter('Z'), true});
  if (redo || undo) {
    d.anchor = f.s.anchor;
    d.head = f.s.head;
    bool changed = false;
    for (int i = 0; i < std::max(redo, undo); ++i) changed |= redo ? d.redo(f.w.input_time()) : d.undo(f.w.input_time());
    if (changed) {
      f.w.completions.reset();
      f.text_changed = true;
      f.s.anchor = d.anchor;
      f.s.head = d.head;
      f.reveal_caret = true;
    }
    return true;
  }
  if (keys.take_exact({key::letter('A'), true})) {
    d.anchor = f.s.anchor = 0;
    d.head = f.s.head = d.text.chars();
    return true;
  }
  const bool copy = keys.take_exact({key::letter('C'), true});
  const bool cut = !copy && keys.take_exact({key::letter('X'), true});
  if (copy || cut) {
    if (d.anchor != d.head) ImGui::SetClipboardText(selected_text(d.text, d.anchor, d.head).c_str());
    if (cut && d.anchor != d.head) apply_edit(f, type_text(d.text, d.anchor, d.head, ""));
    return true;
  }
  if (const int pastes = keys.take_exact({key::letter('V'), true})) {
    if (const char* clip = ImGui::GetClipboardText()) {
      const std::string text = normalize_text(clip);
      for (int i = 0; i < pastes; ++i) apply_edit(f, type_text(d.text, d.anchor, d.head, text));
    }
    return true;
  }
  // Backspace and Delete, by a word with Ctrl.
  for (const bool word : {false, true}) {
    if (const int presses = keys.take({key::kBackspace, word})) {
      for (int i = 0; i < presses; ++i)
        if (auto e = erase_back(d.text, d.anchor, d.head, word)) apply_edit(f, *e, false);
      return true;
    }
    if (const int presses = keys.take({key::kDelete, word})) {
      for (int i = 0; i < presses; ++i)
        if (auto e = erase_forward(d.text, d.anchor, d.head, word)) apply_edit(f, *e);
      return true;
    }
  }
  return false;
}

// Moves: Shift extends, Ctrl moves by words or to the text's ends. True
// when one of them acted.
bool move_keys(EditorFrame& f, KeySource& keys) {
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
    const int presses = keys.alt() ? 0 : keys.take_key(m.key);
    if (presses == 0) continue;
    f.s.anchor = f.d.anchor;
    f.s.head = f.d.head;
    for (int i = 0; i < presses; ++i)
      move_caret(f.d.text, f.s, keys.ctrl() ? m.with_ctrl : m.plain, keys.shift(), f.page_rows);
    f.d.anchor = f.s.anchor;
    f.d.head = f.s.head;
    f.reveal_caret = true;
    return true;
  }
  return false;
}

// The keys whose presses the editor counts (with `ui::key_presses` or
// `take_chord`): quick taps of one of them land in one frame, however slow
// the frames.
const ui::CountedKeys& counted_keys() {
  static const ui::CountedKeys counted = [] {
    ui::CountedKeys k;
    for (int c : {key::kUp, key::kDown, key::kLeft, key::kRight, key::kHome, key::kEnd, key::kPageUp, key::kPageDown,
                  key::kBackspace, key::kDelete, key::kEnter, key::kPadEnter, key::kTab})
      k.plain.set(c);
    for (int c : {key::kUp, key::kDown, key::kLeft, key::kRight, key::kHome, key::kEnd, key::kPageUp, key::kPageDown,
                  key::kBackspace, key::kDelete, key::kSlash, key::letter('Z'), key::letter('Y'), key::letter('V'),
                  key::letter('K'), key::letter('L')})
      k.with_ctrl.set(c);
    for (int c : {key::kUp, key::kDown}) k.with_alt.set(c);
    return k;
  }();
  return counted;
}

void update_completion(EditorFrame& f, bool explicit_request);

// Typed characters, without those below a space and Delete; true when
// they changed the text.
bool type_characters(EditorFrame& f, std::span<const char32_t> chars) {
  std::string typed;
  for (const char32_t c : chars) {
    if (c < 0x20 || c == 0x7F) continue;
    append_utf8(typed, c);
  }
  if (typed.empty()) return false;
  apply_edit(f, type_text(f.d.text, f.d.anchor, f.d.head, typed), false);
  update_completion(f, false);
  f.text_changed = false;
  return true;
}

// The completion list's keys, the line commands, the editing keys and the
// moves, the first of them that acted.
void command_keys(EditorFrame& f, KeySource& keys) {
  if (completion_keys(f, keys)) return;
  if (const auto command = line_command_key(keys)) {
    run_line_commands(f, command->first, command->second);
    return;
  }
  if (edit_keys(f, keys) || move_keys(f, keys)) return;
}

// The frame's typing (without the characters Ctrl chords made) and keys.
// Where the frame came with its typing in order, each text and each press
// of a key the editor counts acts in its place among them, and the keys
// held since an earlier frame repeat after them. Otherwise a key the editor
// counts, pressed right after typing, comes in the frame of that typing,
// after it (the typing after the key waits for the next frame): the text
// goes in first, and the key meets the completion list as that text left
// it, as it would in the next frame.
void editor_keys(EditorFrame& f) {
  ImGuiIO& io = ImGui::GetIO();
  const bool typing = !(io.KeyCtrl && !io.KeyAlt);
  const bool in_order = ui::typed_in_order();
  if (in_order) {
    for (const ui::TypedStep& step : ui::typed_steps()) {
      if (step.key < 0) {
        if (typing) type_characters(f, std::span<const char32_t>(text_chars(step.text)));
        continue;
      }
      KeySource press = KeySource::of_press(step);
      command_keys(f, press);
    }
  } else if (typing) {
    type_characters(f, ui::typed_characters());
  }
  if (typing) io.InputQueueCharacters.resize(0);
  KeySource frame = KeySource::of_frame(in_order);
  command_keys(f, frame);
}

void update_completion(EditorFrame& f, bool explicit_request) {
  CodeDocument& d = f.d;
  CodeWorkspace& w = f.w;
  const WordBefore before = word_before_caret(d);
  if (is_server_language(d.language)) {
    // The language server answers; a typed word character, "." or "::" asks it.
    const std::string last = d.text.chars_text(d.head >= 2 ? d.head - 2 : 0, d.head >= 2 ? 2 : d.head);
    const bool asks = !before.prefix.empty() || last.ends_with('.') || last == "::";
    // Taking an item is no typing: it asks for no new list.
    if (f.completion_taken && !explicit_request) return;
    if (f.text_changed && asks && w.completions && before.start == w.completions->start)
      w.completions = completions_still_matching(std::move(*w.completions), before.prefix);
    if (explicit_request || (f.text_changed && asks)) w.server_completion_requested = true;
    else if (f.text_changed) w.completions.reset();
    else if (w.completions && (w.completions->start > d.head || before.start != w.completions->start))
      w.completions.reset();
    return;
  }
  if (!f.text_changed && !explicit_request) {
    if (w.completions && (before.start != w.completions->start || before.prefix.empty())) w.completions.reset();
    return;
  }
  if (text_chars(before.prefix).size() < (explicit_request ? 1u : 2u)) {
    w.completions.reset();
    return;
  }
  const std::vector<std::string> words =
      f.v.words.matching(d, before.prefix, kMaxCompletions + api_matches(before.prefix, d.language, w.functions));
  w.completions = completion_list(before, d.language, w.functions, explicit_request, words);
}

// The pointer: a note's tag opens the note; the gutter toggles breakpoints
// in Luau and Rhai; the text places the caret, Shift extends, a drag selects.
void pointer(EditorFrame& f, const EditorLayout& l, bool hovered) {
  const ImGuiIO& io = ImGui::GetIO();
  CodeDocument& d = f.d;
  const bool breakpoints_allowed = d.language == CodeLanguage::Luau || d.language == CodeLanguage::Rhai;
  const ImVec2 mouse = io.MousePos;
  const bool in_gutter = hovered && mouse.x < l.text_left();
  // While a note is written, the tags wait: a click on one would drop the draft.
  for (const NoteTag& tag : f.tags) {
    if (!hovered || in_gutter || f.w.note_editor || !tag.area.contains(mouse)) continue;
    ui::request_cursor(ui::CursorKind::Pointer);
    if (ImGui::IsMouseClicked(0)) {
      f.w.requests.push_back(request::EditNote{tag.id, tag.line});
      return;
    }
  }
  auto char_under = [&](ImVec2 p) {
    const double row = l.row_at(p.y, f.s.scroll_y);
    if (row < 0) return uint64_t(0);
    if (uint64_t(row) >= d.text.lines()) return d.text.chars();
    const double column = std::max(0.0, std::round((double(p.x - l.text_left()) + f.s.scroll_x) / l.m.char_width));
    return char_at_row_column(d.text, uint64_t(row), uint64_t(column));
  };
  // The character the pointer is over, not the caret place nearest it.
  auto char_under_left = [&](ImVec2 p) { return char_under({p.x - l.m.char_width / 2, p.y}); };
  const bool on_tag = !f.w.note_editor && std::any_of(f.tags.begin(), f.tags.end(), [&](const NoteTag& t) { return t.area.contains(mouse); });
  if (in_gutter && breakpoints_allowed) ui::request_cursor(ui::CursorKind::Pointer);
  else if (hovered && !in_gutter && !on_tag) ui::request_cursor(ui::CursorKind::Text);
  // The gutter's line under the pointer.
  const auto gutter_row = [&]() -> std::optional<uint64_t> {
    if (!in_gutter || !breakpoints_allowed || l.m.row_height <= 0) return std::nullopt;
    const double row = l.row_at(mouse.y, f.s.scroll_y);
    return row >= 0 && row < double(d.text.lines()) ? std::optional(uint64_t(row)) : std::nullopt;
  };
  // A click in the gutter sets or clears the line's breakpoint: pressed and
  // let go on the same line, not a drag that began there.
  if (f.s.gutter_press_row && !ImGui::IsMouseDown(0)) {
    const std::optional<uint64_t> row = std::exchange(f.s.gutter_press_row, std::nullopt);
    if (hovered && gutter_row() == row)
      f.v.debug_actions.push_back(debug_action::ToggleBreakpoint{d.path, uint32_t(*row + 1)});
  }
  if (hovered && ImGui::IsMouseClicked(0)) {
    f.v.editor_focused = true;
    if (in_gutter) {
      f.s.gutter_press_row = gutter_row();
    } else if (ImGui::IsMouseDoubleClicked(0) && !io.KeyShift) {
      // A double click selects the word under the pointer.
      const auto [first, last] = word_at(d.text, char_under_left(mouse));
      d.anchor = f.s.anchor = first;
      d.head = f.s.head = last;
      f.w.completions.reset();
    } else {
      const uint64_t at = char_under(mouse);
      d.head = f.s.head = at;
      if (!io.KeyShift) d.anchor = f.s.anchor = at;
      f.s.dragging = true;
      f.w.completions.reset();
    }
  }
  if (f.s.dragging) {
    if (!ImGui::IsMouseDown(0)) {
      f.s.dragging = false;
      return;
    }
    d.head = f.s.head = char_under(mouse);
    // Past the view's edge the view follows, the faster the further out
    // the pointer is, by the clock rather than by frames.
    const auto beyond = [](float at, float low, float high) { return at < low ? at - low : at > high ? at - high : 0.0f; };
    const float dt = std::min(io.DeltaTime, 0.5f);
    f.s.scroll_y += double(beyond(mouse.y, l.r.min.y, l.r.max.y) * 10 * dt);
    f.s.scroll_x += double(beyond(mouse.x, l.text_left(), l.r.max.x) * 10 * dt);
  }
}

// Scroll bars along the right and the bottom edge while the text is taller
// or wider than the view: where they are.
struct ScrollBars {
  std::optional<ImRect> rows, columns;
  bool contain(ImVec2 p) const { return (rows && rows->Contains(p)) || (columns && columns->Contains(p)); }
};
constexpr const char* kRowsBar = "##halvern-code-rows-bar";
constexpr const char* kColumnsBar = "##halvern-code-columns-bar";

ScrollBars scroll_bars(const EditorLayout& l) {
  const float size = ImGui::GetStyle().ScrollbarSize;
  const bool tall = l.text_h > l.r.height(), wide = l.text_w > l.view_w();
  const ImVec2 a = l.r.min, b = l.r.max;
  ScrollBars bars;
  if (tall) bars.rows = ImRect{{b.x - size, a.y}, {b.x, b.y - (wide ? size : 0)}};
  if (wide) bars.columns = ImRect{{l.text_left(), b.y - size}, {b.x - (tall ? size : 0), b.y}};
  return bars;
}

// The bars drawn over the text and dragged, a press anywhere on their
// width taking them; the scroll they set shows from the next frame.
void show_scroll_bars(EditorFrame& f, const EditorLayout& l, const ScrollBars& bars) {
  const auto bar = [](const char* id, ImGuiAxis axis, const ImRect& rect, auto& scroll, double view, double content) {
    int64_t at = std::llround(double(scroll));
    ui::scroll_bar({rect.Min, rect.Max}, ImGui::GetID(id), axis == ImGuiAxis_Y, &at, int64_t(view),
                   int64_t(std::ceil(content)));
    scroll = static_cast<std::remove_reference_t<decltype(scroll)>>(at);
  };
  if (bars.rows) bar(kRowsBar, ImGuiAxis_Y, *bars.rows, f.s.scroll_y, l.r.height(), l.text_h);
  if (bars.columns) bar(kColumnsBar, ImGuiAxis_X, *bars.columns, f.s.scroll_x, l.view_w(), l.text_w);
}

// The document's note markers, found again when its text or the notes changed.
const std::vector<NoteMarker>& note_markers(WorkshopView& v, const CodeWorkspace& w, const CodeDocument& d) {
  NoteMarkerCache& c = v.notes;
  if (!c.of.holds(d) || c.notes_revision != w.notes_revision) {
    c.markers = find_note_markers(w.notes, d.path, d.text);
    c.of = CachedText::of_document(d);
    c.notes_revision = w.notes_revision;
  }
  return c.markers;
}

// The view's state for the document, with a selection asked for applied.
TextEditState& edit_state(WorkshopView& v, CodeDocument& d, bool& reveal) {
  TextEditState& s = v.edits[d.path];
  // A file closed and opened again, whichever view showed meanwhile, starts
  // afresh: the closed copy's caret, selection and scroll went with it.
  if (s.opening != d.opening) {
    s = TextEditState{.opening = d.opening, .anchor = d.anchor, .head = d.head};
  }
  if (d.pending_selection) {
    d.anchor = s.anchor = std::min(d.pending_selection->first, d.text.chars());
    d.head = s.head = std::min(d.pending_selection->second, d.text.chars());
    d.pending_selection.reset();
    reveal = true;
  }
  return s;
}

}  // namespace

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
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // What a closed document's view kept goes with it.
  std::erase_if(v.edits, [&](const auto& e) { return !find_document_by_path(w.documents, e.first); });
  CodeDocument* doc = w.current_document();
  if (!doc) {
    v.editor_shown.reset();
    const ui::Theme theme = ui::ui_theme();
    const bool failed = w.open_failure.has_value();
    ui::aligned_text(painter, r.centre().x, r.centre().y, ui::Align::Centre, failed ? *w.open_failure : "No File Open",
                     ui::kit_font(ui::FontFamily::Proportional, 13), col(failed ? theme.danger : theme.faint));
    return;
  }
  bool reveal = false;
  TextEditState& s = edit_state(v, *doc, reveal);
  // A press in the gutter or a drag belongs to the file it began in: once
  // another file was shown in between (the agent or the debugger opened
  // it), letting go here toggles no breakpoint and moves no caret.
  if (v.editor_shown != doc->path) {
    s.gutter_press_row.reset();
    s.dragging = false;
    v.editor_shown = doc->path;
  }
  EditorFrame f{w, v, *doc, s, false, reveal};
  f.page_rows = uint64_t(std::max(1.0f, std::floor(r.height() / code_metrics().row_height) - 1));
  refresh_text_caches(v, f.d);
  const ImGuiIO& io = ImGui::GetIO();
  // A field that has the keyboard has it in the editor's place, however it
  // got it (a click, or Ctrl+F): the editor takes no key in the frame
  // between the field's Enter and its focus coming back, and has them again
  // only when asked to (Escape in the find bar, a line gone to, a click).
  if (io.WantTextInput) v.editor_focused = false;
  if (std::exchange(w.focus_editor, false)) v.editor_focused = true;
  const bool hovered = ImGui::IsMouseHoveringRect(r.min, r.max) && ImGui::IsWindowHovered();
  if (ImGui::IsMouseClicked(0) && !hovered) v.editor_focused = false;
  // A palette, prompt, dialog or menu over the editor takes the keys from
  // the frame it opens, before its own field has them.
  const bool overlay = w.palette_query || w.note_editor || w.file_prompt || w.close_prompt ||
                       ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  const bool has_keys = v.editor_focused && !overlay && !io.WantTextInput && ImGui::GetActiveID() == 0;
  f.d.history.tick(w.input_time());
  if (has_keys) {
    // It applies a frame's typing and keys in their order (`editor_keys`).
    ui::claim_typing(ui::TypingOrder::InOrder);
    ui::count_presses(counted_keys());
    editor_keys(f);
    refresh_text_caches(v, f.d);
  }
  EditorLayout layout = editor_layout(r, f.d);
  scroll_editor(f, layout, hovered);
  f.notes = note_markers(v, w, f.d);
  f.tags = note_tags(f, layout);
  const ScrollBars bars = scroll_bars(layout);
  const ImGuiID active = ImGui::GetActiveID();
  const bool on_bar = bars.contain(io.MousePos) || (active != 0 && (active == ImGui::GetID(kRowsBar) || active == ImGui::GetID(kColumnsBar)));
  pointer(f, layout, hovered && !on_bar);
  paint_editor(f, layout, painter);
  show_scroll_bars(f, layout, bars);
  w.note_window_pos = note_window_anchor(f, layout);
  // Completion after the viewport, with the explicit request of this frame.
  update_completion(f, std::exchange(v.completion_requested, false));
  v.completion_anchor.reset();
  if (w.completions) {
    const auto [row, c] = row_column(f.d.text, w.completions->start);
    // A list whose word scrolled out of sight goes: hidden, it would still
    // take the next Return.
    if (row < layout.first_row || row >= layout.last_row)
      w.completions.reset();
    else {
      v.completion_word_top = layout.row_top(row, s.scroll_y);
      v.completion_anchor = ImVec2{layout.col_x(c, s.scroll_x), v.completion_word_top + layout.m.row_height + 2};
    }
  }
  f.d.anchor = s.anchor;
  f.d.head = s.head;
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
  // Under the word, or above it where the window ends before a whole list
  // would: the side stays as typing shortens the list.
  const float height = row_h * float(list.items.size()) + 8;
  const float whole = row_h * float(std::max(list.items.size(), kMaxCompletions)) + 8;
  const ImVec2 under = *v.completion_anchor;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float whole_top = completion_popup_top(under.y, v.completion_word_top, whole, display.y);
  // Near the window's right edge it moves left to stay whole.
  ImGui::SetNextWindowPos({completion_popup_left(under.x, width, display.x),
                           whole_top == under.y ? under.y : v.completion_word_top - 2 - height});
  ImGui::SetNextWindowSize({width, height});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 4});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(theme.surface));
  ImGui::PushStyleColor(ImGuiCol_Border, col(theme.border));
  if (ImGui::Begin("##halvern-code-completion", nullptr, kPanelFlags & ~ImGuiWindowFlags_NoBringToFrontOnFocus)) {
    ui::float_in_front();
    ImDrawList* p = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::PushID(int(i));
      if (ImGui::InvisibleButton("row", {width, row_h})) clicked = i;
      ImGui::PopID();
      if (i == list.selected) p->AddRectFilled(at, {at.x + width, at.y + row_h}, col(theme.accent_soft));
      else if (ImGui::IsItemHovered()) p->AddRectFilled(at, {at.x + width, at.y + row_h}, col(theme.hover));
      const ui::Rect label =
          ui::aligned_text(p, at.x + 10, at.y + row_h / 2, ui::Align::Left, list.items[i].label, font, col(theme.text));
      // After the label, never over it: a long one runs on past the window's
      // edge, which cuts it.
      ui::aligned_text(p, label.max.x + 14, at.y + row_h / 2, ui::Align::Left, list.items[i].detail, detail_font,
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
