/*
 * Draws tool calls as panel rows, with one function per state, and the small rows around messages.
 * A row is filled from the left: a badge or busy indicator takes its cell, then the line from
 * tool_call_summary follows, with icon, colour or added words telling the states apart. Text that
 * may wrap goes below its row instead. Nothing here changes the chat; a click on Allow or Deny
 * becomes a queued action for the caller to apply.
 */
#include "editor/agent_panel/tool_rows.h"

#include <imgui_internal.h>

#include "editor/agent_panel/change_review.h"
#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/tool_summary.h"
#include "editor/chat/chat_session.h"
#include "json/text/writer.h"
#include "ui/mark/mark_painter.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/chips.h"

namespace hv::editor {

namespace {

constexpr char32_t kIconWaiting = 0xE836, kIconDone = 0xE668, kIconFailed = 0xF8B6, kIconAsk = 0xF083;
constexpr float kRowText = 12.5f;

float row_height() { return interaction_height(); }

// A wrapped text after 22 points of indent.
void indented_text(std::string_view text, PanelFont font, ui::Rgba colour, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({at.x + 22, at.y});
  // At least 40 points stay for the text in a very narrow panel: a width of 50 leaves 28, so 40 is
  // used and the text may run past the given width.
  text_block(plain_layout(text, font, colour, std::max(40.0f, width - 22)));
}

}  // namespace

void draw_waiting_row(const ui::Theme& t, const ToolCall& call, float width) {
  PanelRow row(width, row_height(), 6);
  row.badge(kIconWaiting, t.faint);
  row.one_line(tool_call_summary(call) + ", Waiting for OK", body_font(kRowText), t.faint);
}

void draw_queued_row(const ui::Theme& t, const ToolCall& call, float width) {
  PanelRow row(width, row_height(), 6);
  row.badge(kIconWaiting, t.faint);
  row.one_line(tool_call_summary(call), body_font(kRowText), t.faint);
}

void draw_running_row(const ui::Theme& t, const ToolCall& call, float width) {
  PanelRow row(width, row_height(), 6);
  const ImVec2 cell = row.take_left({18, 18});
  // The cell is taken even when it is scrolled out of view, so the summary keeps its place; only
  // the indicator's drawing is skipped.
  if (ImGui::IsRectVisible(cell, {cell.x + 18, cell.y + 18})) ui::busy_indicator({cell.x + 9, cell.y + 9}, 18, true, t.bg);
  row.one_line(tool_call_summary(call), body_font(kRowText), t.text);
}

void draw_failed_rows(const ui::Theme& t, const ToolCall& call, float width) {
  {
    // The braces end the row's lifetime before the result text is placed, so that text starts
    // where the finished row leaves the cursor.
    PanelRow row(width, row_height(), 6);
    row.badge(kIconFailed, t.danger);
    row.one_line(tool_call_summary(call), body_font(kRowText), t.text);
  }
  // The result is cut before it is laid out, so a long error cannot fill the list: 500 characters
  // become the first 240 and "...".
  indented_text(cut_to_chars(call.result, kToolTextChars), body_font(11.5f), t.danger, width);
}

void draw_not_run_row(const ui::Theme& t, const ToolCall& call, std::string_view word, float width) {
  PanelRow row(width, row_height(), 6);
  row.badge(kIconWaiting, t.faint);
  row.one_line(tool_call_summary(call) + ", " + std::string(word), body_font(kRowText), t.faint);
}

void draw_permission_title_row(const ui::Theme& t, const ToolCall& call, float width) {
  PanelRow row(width, row_height(), ImGui::GetStyle().ItemSpacing.x);
  row.badge(kIconAsk, t.warning);
  row.label("Needs Your OK", semibold_font(kRowText), t.text);
  row.one_line(tool_call_summary(call), body_font(kRowText), t.muted);
}

// `entry` travels as the action's index and `allow` as its flag; for a subagent's page,
// apply_subagent_action hands both to answer_tool_call.
void draw_permission_buttons(PanelActions& actions, std::size_t entry, float width) {
  PanelRow row(width, row_height(), ImGui::GetStyle().ItemSpacing.x);
  const struct {
    const char* label;
    ui::ButtonKind kind;
    bool allow;
  } buttons[] = {{"Allow", ui::ButtonKind::Primary, true}, {"Deny", ui::ButtonKind::Secondary, false}};
  for (const auto& b : buttons) {
    ui::TextButton button;
    button.label = b.label;
    button.kind = b.kind;
    button.height = 22;
    // The width follows the label: 30 points of text make a button 54 points wide.
    const ImVec2 at = row.take_left({panel_text_size(b.label, medium_font(13)).x + 24, 22});
    ImGui::SetCursorScreenPos(at);
    const ui::Response r = ui::text_button(button);
    if (r.clicked) actions.push_back(PanelAction::at(PanelTag::AnswerPermission, entry, b.allow));
  }
}

void draw_permission_card(const ui::Theme& t, const ToolCall& call, std::size_t entry, PanelActions& actions,
                          float width) {
  PanelFrame frame(width, {.fill = t.surface, .border = t.border_strong, .left = 8, .right = 8, .top = 8, .bottom = 8});
  // The rows inside read ItemSpacing.x as their gap, so the push has to come before them, and the
  // pop at the end has to match it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 4});
  draw_permission_title_row(t, call, frame.inner());
  const std::string input = json::to_text(call.input);
  // An empty input object is written as "{}" and tells the user nothing, so the card then has no
  // input text.
  if (input != "{}")
    text_block(plain_layout(cut_to_chars(input, kToolTextChars), mono_font(11.5f), t.muted, frame.inner()));
  add_space(4);
  draw_permission_buttons(actions, entry, frame.inner());
  ImGui::PopStyleVar();
}

std::string tool_names_caption(const std::vector<std::string>& summaries) {
  std::string caption;
  std::string_view last;
  bool any = false;
  for (const std::string& summary : summaries) {
    // Without a space, find() gives npos and substr takes the whole summary. The views point into
    // `summaries`, which outlives them.
    const std::string_view name = std::string_view(summary).substr(0, summary.find(' '));
    // Looks only at the name just before: "read a", "read b", "write c", "read d" gives "read,
    // write, read".
    if (any && name == last) continue;
    if (any) caption += ", ";
    caption += name;
    last = name;
    any = true;
  }
  return caption;
}

// `changes` holds indices into chat.changes and they must be in range. A single call shows its
// first change as a marker in its own row; a larger group gives each change a row of its own.
void draw_done_group(const ui::Theme& t, const ChatSession& chat, const std::vector<std::string>& summaries,
                     const std::vector<std::size_t>& changes, float width) {
  const std::size_t n = summaries.size();
  {
    PanelRow row(width, row_height(), 6);
    row.badge(kIconDone, t.progress);
    if (n == 1) {
      // The summary is laid out before the marker is placed, so the marker's width and a gap of 6
      // are held back from it; a long summary would otherwise leave the marker no room.
      const float marker = changes.empty() ? 0 : kChangeMarkerWidth + 6;
      row.one_line(summaries.front(), body_font(kRowText), t.text, row.room() - 6 - marker);
      if (!changes.empty()) {
        const ChangeRecord& c = chat.changes[changes.front()];
        draw_change_marker(t, c, describe_change(c, chat), row.take_left({kChangeMarkerWidth, 18}));
      }
    } else {
      const ui::Rect label = row.one_line(std::to_string(n) + " calls done", body_font(kRowText), t.text);
      // Only hovering matters here, so click and drag are off; the tooltip then lists the full
      // summaries, one to a line.
      const ui::Response hover =
          ui::interact_at(ui::position_id("calls-done"), label, {.click = false, .drag = false, .enabled = true});
      if (hover.hovered) {
        std::string lines;
        for (const std::string& s : summaries) lines += (lines.empty() ? "" : "\n") + s;
        ui::show_tooltip(hover, lines);
      }
    }
  }
  // A single call has already shown its summary and its change above.
  if (n < 2) return;
  for (std::size_t index : changes) {
    const ChangeRecord& c = chat.changes[index];
    const ChangeDescription d = describe_change(c, chat);
    PanelRow row(width, row_height(), 6);
    // The same 22 points as in indented_text, so the changes line up with the caption below them.
    row.space(22);
    draw_change_marker(t, c, d, row.take_left({kChangeMarkerWidth, 18}));
    row.one_line(d.title, d.monospace_title ? mono_font(12) : body_font(kRowText), t.text);
  }
  indented_text(tool_names_caption(summaries), body_font(11.5f), t.faint, width);
}

void draw_error_row(const ui::Theme& t, std::string_view text, float width) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The group makes icon and text one item, so what follows is placed below the taller of the two.
  ImGui::BeginGroup();
  const std::string glyph = ui::icon_glyph(kIconFailed);
  ui::status_icon(glyph, t.danger);
  const float left = 16 + ImGui::GetStyle().ItemSpacing.x;
  const ui::RichLayout layout = plain_layout(text, body_font(12), t.danger, std::max(40.0f, width - left));
  // Centres the first row of text on a line of 18 points: a row 14 high starts 2 lower, while one
  // taller than 18 is not moved up.
  ImGui::SetCursorScreenPos({at.x + left, at.y + std::max(0.0f, (18 - (layout.rows.empty() ? 0 : layout.rows.front().height)) * 0.5f)});
  text_block(layout);
  ImGui::EndGroup();
}

void draw_status_caption(const ui::Theme& t, std::string_view word, float width) {
  PanelRow row(width, 16, 0);
  row.label_right(word, body_font(11.5f), t.faint);
}

void draw_selection_chips(const std::vector<std::string>& names, float width) {
  PanelRow row(width, 24, ImGui::GetStyle().ItemSpacing.x);
  // Each chip carries the same word, so its width is measured once.
  const float detail = panel_text_size("selected", body_font(11.5f)).x + 6;
  // Chips are taken from the right edge, so the last name is placed first and the row still reads
  // in order. For three names k runs 2, 1, 0; for none the loop does not start.
  for (std::size_t k = names.size(); k-- > 0;) {
    const float w = panel_text_size(names[k], body_font(12)).x + 16 + detail;
    ImGui::SetCursorScreenPos(row.take_right({w, 24}));
    // The index as ID keeps chips with equal names apart.
    ImGui::PushID(static_cast<int>(k));
    ui::attachment_chip({}, names[k], "selected", false);
    ImGui::PopID();
  }
}

}  // namespace hv::editor
