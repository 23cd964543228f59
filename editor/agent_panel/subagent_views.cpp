/*
 * Shows a chat's subagents in two forms: compact clickable rows, and a full page with one
 * subagent's messages and changes. Both build on the same helpers for identity, status and elapsed
 * time, so a row and its page header agree. A subagent owns a chat session of its own, and the
 * page reuses the ordinary message list and change review on it. Actions those produce are
 * gathered separately and wrapped with the subagent's index before they join the panel's actions,
 * so that they reach that session and not the parent chat.
 */
#include "editor/agent_panel/subagent_views.h"

#include <imgui_internal.h>


#include "editor/agent_panel/change_review.h"
#include "editor/agent_panel/message_list.h"
#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/tool_summary.h"
#include "editor/agent_panel/turn_header.h"
#include "editor/agent_panel/view_pieces.h"
#include "editor/chat/chat_session.h"
#include "ui/mark/mark_painter.h"
#include "ui/mark/marker_shape.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr std::size_t kTaskTooltipChars = 300;
constexpr std::size_t kSummaryChars = 60;

// Splits a 0xRRGGBB value into bytes and sets full alpha: 0x3366CC becomes 51, 102, 204, 255.
ui::Rgba opaque(std::uint32_t rgb) {
  return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
}

// Takes cells from the row in order: icon or busy indicator, status label, then the time if there
// is one. The switch has no default, so a new status needs its own case here to get an icon.
void badge_in_row(PanelRow& row, const ui::Theme& theme, const Subagent& subagent, ChatInstant now) {
  const SubagentStatus status = subagent.status();
  switch (status) {
    case SubagentStatus::Failed: row.badge(0xF8B6, theme.danger); break;
    case SubagentStatus::Asking: row.badge(0xF083, theme.warning); break;
    case SubagentStatus::Done: row.badge(0xE668, theme.success); break;
    case SubagentStatus::Starting:
    case SubagentStatus::Working: {
      const ImVec2 cell = row.take_left({16, 16});
      ui::busy_indicator({cell.x + 8, cell.y + 8}, 16, true, theme.bg);
      break;
    }
  }
  row.label(subagent_status_label(status), body_font(12), subagent_status_colour(theme, status));
  if (const auto took = subagent_time(subagent, now)) row.label(clock_text(*took), body_font(12), theme.faint);
}

// The marker, the name and the model: the start of a row and of the page's header.
void identity_in_row(PanelRow& row, const ui::Theme& theme, const Subagent& subagent, PanelFont name_font) {
  const ImVec2 cell = row.take_left({10, 16});
  // The remainder keeps the marker's shape index below the size of the colour table however high
  // the number climbs: with 8 colours, number 9 gives 1.
  ui::paint_marker(ImGui::GetWindowDrawList(), {cell.x + 5, cell.y + 8}, 10,
                   std::uint8_t(subagent.number % kCollabColours.size()), opaque(subagent.colour.rgb));
  row.label(subagent.name, name_font, theme.text);
  const ChatSession& s = *subagent.session;
  if (!s.models.empty())
    row.label(current_model_entry(s.models, s.model_index, s.effort).title, body_font(12), theme.muted);
}

}  // namespace

std::string_view subagent_status_label(SubagentStatus status) {
  switch (status) {
    case SubagentStatus::Failed: return "Failed";
    case SubagentStatus::Starting: return "Starting";
    case SubagentStatus::Asking: return "Waiting for You";
    case SubagentStatus::Working: return "Working";
    case SubagentStatus::Done: return "Done";
  }
  // Only a value outside the enum gets here; the cases above cover each named status.
  return "Done";
}

// Colours the label, not the icon: a waiting subagent has a warning-coloured icon but plain text
// colour for its words.
ui::Rgba subagent_status_colour(const ui::Theme& theme, SubagentStatus status) {
  switch (status) {
    case SubagentStatus::Failed: return theme.danger;
    case SubagentStatus::Asking: return theme.text;
    default: return theme.muted;
  }
}

// No time while starting. After that a recorded turn duration wins over a running count from the
// turn's start, and with neither the result is zero, which still shows a clock.
std::optional<std::chrono::nanoseconds> subagent_time(const Subagent& subagent, ChatInstant now) {
  if (subagent.status() == SubagentStatus::Starting) return std::nullopt;
  const ChatSession& s = *subagent.session;
  if (s.last_turn_took) return *s.last_turn_took;
  if (s.turn_started) return now - *s.turn_started;
  return std::chrono::nanoseconds{0};
}

std::string task_tooltip(std::string_view task) { return cut_to_chars(task, kTaskTooltipChars); }

std::optional<std::string> latest_tool_summary(const Subagent& subagent) {
  const std::vector<ChatEntry>& t = subagent.session->transcript;
  // Walks back from the newest entry and stops at `mark`, so older entries are ignored. With 10
  // entries and a mark of 7 it looks at 9, 8 and 7; a mark past the end is lowered to the size and
  // nothing is examined.
  for (std::size_t i = t.size(); i > std::min(subagent.mark, t.size()); --i) {
    if (t[i - 1].kind == EntryKind::Tool) return cut_to_chars(tool_call_summary(t[i - 1].call), kSummaryChars);
  }
  return std::nullopt;
}

void draw_subagent_status_badge(const ui::Theme& theme, const Subagent& subagent, ChatInstant now) {
  PanelRow row(ImGui::GetContentRegionAvail().x, 18, 8);
  badge_in_row(row, theme, subagent, now);
}

void draw_subagent_rows(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width,
                        ChatInstant now) {
  if (chat.subagents.empty()) return;
  add_space(8);
  for (std::size_t i = 0; i < chat.subagents.size(); ++i) {
    const Subagent& sub = chat.subagents[i];
    // Ids follow the subagent's number, not its place in the list, so hover and click state stays
    // with it if the list shifts.
    ImGui::PushID(static_cast<int>(sub.number));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Rect rect{at, {at.x + width, at.y + 26}};
    // The whole 26-high strip is one click target. It is tested before the contents are drawn, so
    // the hover fill lies beneath the text.
    const ui::Response r = ui::interact_at(ui::position_id("subagent-row"), rect, {.click = true, .drag = false});
    if (r.hovered) {
      ImGui::GetWindowDrawList()->AddRectFilled(rect.min, rect.max, ui::col32(theme.hover), 3);
      ui::show_tooltip(r, task_tooltip(sub.task));
      ui::request_cursor(ui::CursorKind::Pointer);
    }
    if (r.clicked) actions.push_back(PanelAction::at(PanelTag::ShowSubagent, i));
    {
      PanelRow row(width, 26, 8);
      identity_in_row(row, theme, sub, medium_font(13));
      // Taken first from the right, so the chevron stays at the row's edge and the summary lands
      // to its left.
      const ImVec2 chevron = row.take_right({16, 18});
      paint_line(chevron.x, row.middle(), ui::icon_glyph(0xE5CC), icon_font(16), theme.muted);
      if (!sub.is_finished()) {
        if (const auto summary = latest_tool_summary(sub)) {
          const float room = std::max(0.0f, row.room() - 8);
          // The summary may fill at most half of the free room, which leaves the rest for the
          // status and time drawn after it: a room of 308 gives 150.
          const std::string shown = fit_with_ellipsis(*summary, body_font(12), room * 0.5f);
          row.label_right(shown, body_font(12), theme.faint);
        }
      }
      badge_in_row(row, theme, sub, now);
    }
    ImGui::PopID();
  }
}

PanelAction subagent_action(std::size_t index, PanelAction inner) {
  PanelAction wrapped = PanelAction::at(PanelTag::SubagentAction, index);
  // An action cannot hold another of its own type by value, so the inner one sits behind a shared
  // pointer; copies of the wrapper share it, and const keeps it unchanged.
  wrapped.inner = std::make_shared<const PanelAction>(std::move(inner));
  return wrapped;
}

// The index must be valid for `chat.subagents`; it is not checked here. Returns true only when
// Escape closed the page this frame, not when the back button was clicked.
bool draw_subagent_page(const ui::Theme& theme, const ChatSession& chat, std::size_t index, PanelActions& actions,
                        float width, float height, ChatInstant now) {
  const Subagent& sub = chat.subagents[index];
  const ChatSession& s = *sub.session;
  const float top = ImGui::GetCursorScreenPos().y;
  // Collects actions meant for the subagent's own session, such as Stop; going back concerns the
  // panel and goes straight to `actions`.
  PanelActions own;
  {
    PanelRow row(width, 30, 8);
    if (row_icon_button(row, 0xE5C4, 30, "Back to Agent (Esc)").clicked)
      actions.push_back(PanelAction::plain(PanelTag::ShowSubagent));
    if (!sub.is_finished() && row_button(row, view_button("Stop", 0xE047), true).clicked)
      own.push_back(PanelAction::plain(PanelTag::Stop));
    identity_in_row(row, theme, sub, semibold_font(14));
    badge_in_row(row, theme, sub, now);
  }
  bool back = false;
  if (escape_free() && escape_pressed()) {
    // Marks the key as used, so code that asks `escape_free` later does not act on the same press.
    // The page is still drawn to its end this frame.
    set_escape_taken(true);
    actions.push_back(PanelAction::plain(PanelTag::ShowSubagent));
    back = true;
  }
  if (sub.status() == SubagentStatus::Failed) {
    add_space(4);
    error_line(theme, s.state.message, width);
  }
  add_space(8);
  const float used = ImGui::GetCursorScreenPos().y - top;
  // Hashing the number into the id gives every subagent its own scroll position.
  const ImGuiID scroll_id = ImHashStr("halvern-agent-sub", 0, ImHashData(&sub.number, sizeof sub.number));
  ImGui::BeginChildEx("halvern-agent-sub", scroll_id, {width, std::max(40.0f, height - used)}, false,
                      ImGuiWindowFlags_None);
  // Read before the messages are laid out: new text lengthens the content, and a test made
  // afterwards could miss that the reader was at the end. Someone who has scrolled up is left
  // where they are.
  const bool at_end = ui::scrolled_to_end();
  draw_message_list(theme, s, own, width - ImGui::GetStyle().ScrollbarSize);
  if (!s.changes.empty()) {
    add_space(12);
    draw_change_review(theme, s, own, width - ImGui::GetStyle().ScrollbarSize);
  }
  add_space(8);
  if (at_end) ui::scroll_to_end();
  ImGui::EndChild();
  // Wrapped in the order they were produced, after the page's own back actions.
  for (PanelAction& a : own) actions.push_back(subagent_action(index, std::move(a)));
  return back;
}

}  // namespace hv::editor
