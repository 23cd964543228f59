/*
 * Lays out and draws one frame of the Workshop. Key chords are read first and mostly become
 * requests on the workspace's queue; then the region is cut up from its edges inwards, each panel
 * taking its share of what is left and the editor area getting the remainder. The debugger's stop
 * and breakpoints are copied into the view once, before the panels that show them, and what was
 * asked of the debugger goes out after the last of them. Seams are followed after the panels, so a
 * dragged size shows from the next frame.
 */
#include <algorithm>
#include <cmath>

#include "code/text/positions.h"
#include "code/view/code_editor.h"
#include "code/view/view_common.h"
#include "code/view/workshop_panels.h"
#include "code/view/workshop_view.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::code {

using namespace view_detail;

namespace {

// The table is tried from the top and the first match ends the search. `take_chord` checks Shift
// and Alt only when the chord names them, so Ctrl+Shift+S would also match the plain Ctrl+S row if
// that stood first.
struct CommandChord {
  Chord chord;
  WorkshopCommand command;
};
// Longer chords first: a held Shift or Alt does not stop a shorter one.
constexpr CommandChord kCommandChords[] = {
    {{key::letter('F'), true, true}, WorkshopCommand::SearchInFiles},
    {{key::letter('N'), true, false, true}, WorkshopCommand::AddNote},
    {{key::letter('B'), true}, WorkshopCommand::ToggleSideBar},
    {{key::letter('S'), true, true}, WorkshopCommand::SaveAll},
    {{key::letter('M'), true, true}, WorkshopCommand::ToggleProblems},
    {{key::letter('S'), true}, WorkshopCommand::Save},
    {{key::letter('P'), true}, WorkshopCommand::GoToFile},
    {{key::letter('G'), true}, WorkshopCommand::GoToLine},
    {{key::letter('H'), true}, WorkshopCommand::Replace},
    {{key::letter('F'), true}, WorkshopCommand::Find},
    {{key::letter('W'), true}, WorkshopCommand::CloseEditor},
};

// The splitter rule: a double click forgets the size, a drag moves it within
// its bounds from the stored size or the default.
void follow(std::optional<float>& stored, const ui::SplitterResponse& seam, float fallback, float lo, float hi) {
  // With nothing stored, a fallback of 240 and a delta of 10 stores 250; a delta of -100 gives
  // 140, which the lower bound of 160 raises to 160. Cleared, the size falls back to the default
  // where the panel is laid out.
  if (seam.double_clicked) stored.reset();
  else if (seam.delta != 0) stored = std::clamp(stored.value_or(fallback) + seam.delta, lo, hi);
}

// The caret's place, found through the text's counts.
std::string caret_place(const CodeDocument& d) {
  const auto [row, column] = row_column(d.text, d.head);
  // Rows and columns are counted from 0 and shown from 1. The positions are unsigned, so the
  // smaller is taken from the larger: anchor 10 and head 4 give a selection of 6.
  return position_text_at(row + 1, column + 1, d.anchor > d.head ? d.anchor - d.head : d.head - d.anchor);
}

}  // namespace

void read_workshop_chords(CodeWorkspace& w, WorkshopView& v) {
  // Tried before the table, whose Ctrl+P row would match with Shift held as well.
  if (take_chord({key::letter('P'), true, true}, false)) {
    w.open_palette(PaletteMode::Commands);
  } else {
    for (const CommandChord& c : kCommandChords)
      if (take_chord(c.chord, false)) {
        w.requests.push_back(request::RunCommand{c.command});
        break;
      }
  }
  const int back = take_chord({key::kF3, false, true}, true);
  // Shift+F3 has to be tried first, since plain F3 also matches while Shift is held. Three presses
  // counted in one frame give three steps.
  const int steps = back ? back : take_chord({key::kF3}, true);
  for (int i = 0; i < steps; ++i) w.requests.push_back(request::FindStep{back == 0});
  if (take_chord({key::kSpace, true}, false)) v.completion_requested = true;
  // Escape is counted, not taken: the dialogs read it too.
  const bool escape = ImGui::IsKeyPressed(key::kEscape, false);
  // A list asked for before the Escape does not open after it.
  if (escape && !w.completions) w.pending_completion.reset();
  // What Escape closes gives the open document its keyboard back.
  if (escape && !v.popup_was_open && !w.note_editor && !w.palette_query && !w.completions && !w.file_prompt) {
    // One Escape closes one thing: the close prompt first, the find bar only at the next press.
    // The note editor, the palette and the file prompt read Escape where they are drawn.
    if (w.close_prompt) {
      w.close_prompt.reset();
      w.focus_editor = true;
    } else if (w.find.bar_open) {
      w.find.bar_open = false;
      w.focus_editor = true;
    }
  }
}

void apply_debug_actions(WorkshopView& v) {
  // The queue is emptied even without a debugger, so old actions do not wait for one that comes
  // later.
  std::vector<DebugAction> actions = std::exchange(v.debug_actions, {});
  if (!v.debug_shared) return;
  for (DebugAction& a : actions) {
    if (auto* toggle = std::get_if<debug_action::ToggleBreakpoint>(&a))
      v.debug_shared->toggle_breakpoint({toggle->path, toggle->line});
    else
      v.debug_shared->resume_debug_pause(std::get<debug_action::Resume>(a).action);
  }
}

void draw_workshop_status(CodeWorkspace& w, WorkshopView&, const ui::Rect& bar) {
  const ui::Theme theme = ui::ui_theme();
  fixed_panel("##halvern-code-status", bar, theme.base, theme.border, 0, [&] {
    const std::vector<ProblemEntry> problems = collect_problems(w);
    const auto errors = std::count_if(problems.begin(), problems.end(), [](const ProblemEntry& p) { return !p.is_warning; });
    const auto warnings = std::ssize(problems) - errors;
    ImGui::SetCursorScreenPos({bar.min.x + 8, bar.min.y});
    if (ui::status_bar_item("Errors: " + std::to_string(errors), errors > 0 ? theme.danger : theme.muted).clicked)
      w.requests.push_back(request::RunCommand{WorkshopCommand::ToggleProblems});
    ImGui::SameLine(0, 0);
    if (ui::status_bar_item("Warnings: " + std::to_string(warnings), warnings > 0 ? theme.warning : theme.muted).clicked)
      w.requests.push_back(request::RunCommand{WorkshopCommand::ToggleProblems});
    const CodeDocument* d = w.current_document();
    if (!d) return;
    static constexpr std::string_view kLanguageNames[] = {"Luau", "Rhai", "Rust", "Go", "WGSL",
                                                          "JSON", "TOML", "Markdown", "Plain Text"};
    const std::string state = d->saving ? "Saving..." : d->dirty ? "Unsaved" : "Saved";
    // Laid out from the right, so the first item stands at the bar's right end. The language's
    // number indexes the names above, which must keep the order of `CodeLanguage`.
    const std::string items[] = {state, std::string(kLanguageNames[uint8_t(d->language)]), d->crlf ? "CRLF" : "LF",
                                 "Spaces: 4", caret_place(*d)};
    const ui::KitFont font = ui::text_style_font(ui::TextStyle::Small);
    float right = bar.max.x - 8;
    for (std::size_t i = 0; i < std::size(items); ++i) {
      const float width = ui::text_size(items[i], font).x + 16;
      ImGui::SetCursorScreenPos({right - width, bar.min.y});
      const ui::Rgba colour = i == 0 && d->dirty ? theme.warning : theme.muted;
      if (ui::status_bar_item(items[i], colour).clicked && i == std::size(items) - 1)
        w.requests.push_back(request::RunCommand{WorkshopCommand::GoToLine});
      right -= ImGui::GetItemRectSize().x;
    }
  });
}

void draw_workshop(CodeWorkspace& w, WorkshopView& v, const ui::Rect& region,
                   const std::function<void(ui::Rect&)>& right_panel) {
  v.repaint_after.reset();
  v.explorer_loading.reset();
  read_workshop_chords(w, v);
  w.refresh_matches();
  v.debug_pause.reset();
  v.breakpoints.clear();
  if (v.debug_shared) {
    v.debug_pause = v.debug_shared->current_stop();
    v.breakpoints = v.debug_shared->breakpoints_snapshot();
  }
  const ui::Rect status{{region.min.x, region.max.y - 24}, region.max};
  draw_workshop_status(w, v, status);
  // In a region of 1000 by 700 with every panel at its default, the status bar starts at y 676,
  // problems at 526, the debugger at x 700, and the side bar spans 44 to 284, leaving 284 to 700
  // for the editor. `right_panel` may shrink `rest` before any of them.
  ui::Rect rest{region.min, {region.max.x, status.min.y}};
  const ui::Theme theme = ui::ui_theme();
  if (right_panel) right_panel(rest);
  std::optional<ui::Rect> problems_panel, debug_panel, side_panel;

  if (w.problems_shown) {
    // The default and bounds appear again in the `follow` call for this seam; the two must agree,
    // or a drag would start from another size than the one shown.
    const float h = std::clamp(w.problems_height.value_or(150), 80.0f, 400.0f);
    const ui::Rect panel{{rest.min.x, rest.max.y - h}, rest.max};
    fixed_panel("##halvern-code-problems", panel, theme.bg, theme.border, 6, [&] { show_problems_panel(w, panel); });
    problems_panel = panel;
    rest.max.y = panel.min.y;
  }
  if (v.debug_pause) {
    const float wd = std::clamp(w.debug_panel_width.value_or(300), 200.0f, 560.0f);
    const ui::Rect panel{{rest.max.x - wd, rest.min.y}, rest.max};
    fixed_panel("##halvern-code-debug", panel, theme.base, theme.border, 8, [&] { show_debugger_strip(w, v, panel); });
    debug_panel = panel;
    rest.max.x = panel.min.x;
  }
  const ui::Rect strip{rest.min, {rest.min.x + 44, rest.max.y}};
  fixed_panel("##halvern-code-tabs", strip, theme.base, theme.border, 0, [&] { show_side_bar_tabs(w, strip); });
  rest.min.x = strip.max.x;
  if (!w.side_bar_hidden) {
    const float wd = std::clamp(w.side_bar_width.value_or(240), 160.0f, 520.0f);
    const ui::Rect panel{rest.min, {rest.min.x + wd, rest.max.y}};
    fixed_panel("##halvern-code-side", panel, theme.base, theme.border, 8, [&] { show_side_bar(w, v, panel); });
    side_panel = panel;
    rest.min.x = panel.max.x;
  }
  fixed_panel("##halvern-code-area", rest, theme.bg, std::nullopt, 0, [&] { show_editor_area(w, v, rest); });
  if (problems_panel)
    follow(w.problems_height, ui::splitter("code-problems", *problems_panel, ui::SplitEdge::Top),
           150, 80, 400);
  if (debug_panel)
    follow(w.debug_panel_width, ui::splitter("code-debug", *debug_panel, ui::SplitEdge::Left), 300,
           200, 560);
  if (side_panel)
    follow(w.side_bar_width, ui::splitter("code-explorer", *side_panel, ui::SplitEdge::Right), 240,
           160, 520);
  show_completion_popup(w, v);
  if (w.palette_query) show_palette(w, region);
  if (w.note_editor || w.file_prompt || w.close_prompt) show_workshop_dialogs(w, region);
  show_workspace_notice(w, v, region);
  apply_debug_actions(v);
}

}  // namespace hv::code
