/*
 * Turns the session's list of change records into a header, one framed row per undecided change
 * and a closing summary, rebuilt from the session's data on every draw. draw_change_review counts
 * the states first, because the header needs the totals before the rows are drawn, and then hands
 * each open record to change_row. That row takes its wording from describe_change and its mark
 * from draw_change_marker. Written files also get a short preview, whose text is looked up in the
 * transcript entry that made the record rather than in the record itself. The session is only read
 * here, so a press shows no effect until the queued action has been handled elsewhere.
 */
#include "editor/agent_panel/change_review.h"

#include <imgui_internal.h>

#include "editor/agent_panel/panel_draw.h"
#include "editor/chat/chat_session.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/chips.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr char32_t kIconChanged = 0xF097, kIconAdded = 0xE145, kIconRemoved = 0xE92E, kIconFile = 0xE873,
                   kIconCommand = 0xE80B, kReviewFailedIcon = 0xF8B6;

// A failed revert counts as undecided again, so it stays in the "to review" total and can still be
// kept or retried. Reverting is left out: a decision has already been made for it.
bool waits_for_decision(const ChangeRecord& c) {
  return c.state == ReviewState::Pending || c.state == ReviewState::Failed;
}

// Click and drag are off, so the area answers to hover alone and plain text can carry a tooltip.
void hover_text(const ui::Rect& rect, std::string_view salt, std::string_view text) {
  const ui::Response r = ui::interact_at(ui::position_id(salt), rect, {.click = false, .drag = false, .enabled = true});
  if (r.hovered) ui::show_tooltip(r, text);
}

ui::Response button_at(PanelRow& row, std::string_view label) {
  ui::TextButton button;
  button.label = std::string(label);
  button.kind = ui::ButtonKind::Secondary;
  button.height = 22;
  // The kit's button is its label's width and 12 points on either side.
  const float width = panel_text_size(label, medium_font(13)).x + 24;
  // Space is taken from the row's right end, so whichever piece is placed first ends up rightmost.
  const ImVec2 at = row.take_right({width, 22});
  ImGui::SetCursorScreenPos(at);
  ImGui::PushID(label.data(), label.data() + label.size());
  ui::Response r = ui::text_button(button);
  ImGui::PopID();
  return r;
}

ui::Response link_at(PanelRow& row, std::string_view label) {
  const ImVec2 at = row.take_right(panel_text_size(label, body_font(12)));
  ImGui::SetCursorScreenPos(at);
  ImGui::PushID(label.data(), label.data() + label.size());
  ui::Response r = ui::link_button(label);
  ImGui::PopID();
  return r;
}

// The right-hand pieces are placed before the marker, title and detail, so the text gets the width
// that the buttons leave. `index` must be the record's position in chat.changes, since the queued
// actions carry it to name the record.
void change_row(const ui::Theme& t, const ChatSession& chat, const ChangeRecord& c, std::size_t index,
                PanelActions& actions, float width) {
  const ChangeDescription d = describe_change(c, chat);
  PanelRow row(width, interaction_height(), 6);
  // While a revert is under way the row offers neither Keep nor Revert, so no second decision can
  // be queued for the same record.
  if (c.state == ReviewState::Reverting) {
    row.label_right("Reverting", body_font(12), t.muted);
  } else {
    if (button_at(row, "Keep").clicked) actions.push_back(PanelAction::at(PanelTag::KeepChange, index));
    // A missing undo is tested before the running turn: such a record can't be reverted after the
    // turn either, so a tooltip telling the user to wait would mislead.
    if (!c.undo) {
      const ui::Rect r = row.label_right("No Revert", body_font(12), t.faint);
      hover_text(r, "no-revert", c.kind == ChangeRecordKind::FileWritten ? "Restore From Backups" : "No Old Value");
    } else if (chat.turn_running) {
      const ui::Rect r = row.label_right("Revert", body_font(12), t.faint);
      hover_text(r, "revert-waits", "Waits for the Turn to End");
    } else if (link_at(row, "Revert").clicked) {
      actions.push_back(PanelAction::at(PanelTag::RevertChange, index));
    }
  }
  const ImVec2 at = row.take_left({kChangeMarkerWidth, 18});
  draw_change_marker(t, c, d, at);
  row.one_line(d.title, d.monospace_title ? mono_font(12) : medium_font(12.5f), t.text);
  row.one_line(d.detail, body_font(11.5f), t.faint);
}

// Shows at most four lines: a text of six gives four rows and "2 More Lines". The lines are views
// into `text`, which has to outlive the call.
void file_preview(const ui::Theme& t, std::string_view text, float width) {
  const std::vector<std::string_view> lines = text_lines(text);
  PanelFrame frame(width, {.fill = t.field_bg, .left = 8, .right = 8, .top = 4, .bottom = 4});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 0});
  const PanelFont mono = mono_font(12);
  const float line_height = panel_text_size("+", mono).y;
  for (std::size_t i = 0; i < lines.size() && i < 4; ++i) {
    PanelRow row(frame.inner(), line_height, 0);
    row.one_line("+ " + std::string(lines[i]), mono, t.agent_added);
  }
  if (lines.size() > 4) {
    ImGui::Dummy({0, 4});
    PanelRow row(frame.inner(), panel_text_size("0", body_font(11.5f)).y, 0);
    row.label(std::to_string(lines.size() - 4) + " More Lines", body_font(11.5f), t.faint);
  }
  ImGui::PopStyleVar();
}

}  // namespace

// For example, "a\r\nb\n" gives "a" and "b": the first feed is at 2 and the carriage return is
// cut, the second is at 4, and the search position then equals the size, which ends the loop. The
// results point into `text` and own nothing.
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // A carriage return at the very end with no feed after it is kept as part of the last line.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Each test guards the next step: the index before the transcript is read, the object check before
// the member lookup. The result is a view, so use it while the transcript entry is unchanged.
std::optional<std::string_view> written_text(const ChangeRecord& record, const ChatSession& chat) {
  if (record.tool_index >= chat.transcript.size()) return std::nullopt;
  const ChatEntry& entry = chat.transcript[record.tool_index];
  if (entry.kind != EntryKind::Tool || !entry.call.input.is_object()) return std::nullopt;
  const json::Value* text = entry.call.input.find("text");
  if (!text || !text->is_string()) return std::nullopt;
  return text->as_string();
}

// A failed call adds to the detail, as in "written, 12 lines; the call failed", but for a command
// it replaces "ran" altogether.
ChangeDescription describe_change(const ChangeRecord& record, const ChatSession& chat) {
  ChangeDescription d;
  switch (record.kind) {
    case ChangeRecordKind::EntityChanged: {
      d.title = record.name;
      for (const std::string& key : record.changed_keys) d.detail += (d.detail.empty() ? "" : ", ") + key;
      d.icon = kIconChanged;
      break;
    }
    case ChangeRecordKind::EntityAdded:
      d = {record.name, "new entity", kIconAdded, false};
      break;
    case ChangeRecordKind::EntityRemoved:
      d = {record.name, "removed", kIconRemoved, false};
      break;
    case ChangeRecordKind::FileWritten: {
      d = {record.path, "written", kIconFile, true};
      // When the text can't be found, the detail stays at plain "written".
      if (const auto text = written_text(record, chat))
        d.detail = "written, " + std::to_string(text_lines(*text).size()) + " lines";
      break;
    }
    case ChangeRecordKind::CommandRun:
      d = {record.call.command, "ran", kIconCommand, true};
      break;
  }
  // What a failed call did before its error is kept for review all the same;
  // the row says that the call did not finish.
  if (record.call_failed)
    d.detail = record.kind == ChangeRecordKind::CommandRun ? "ran, then failed" : d.detail + "; the call failed";
  return d;
}

void draw_change_marker(const ui::Theme& t, const ChangeRecord& record, const ChangeDescription& description,
                        ImVec2 at) {
  // A written file counts as added only if the write created it; overwriting an existing one is a
  // modification. Removed entities and commands are neither, and fall through to the icon.
  const bool added = record.kind == ChangeRecordKind::EntityAdded ||
                     (record.kind == ChangeRecordKind::FileWritten && record.created);
  const bool modified = record.kind == ChangeRecordKind::EntityChanged ||
                        (record.kind == ChangeRecordKind::FileWritten && !record.created);
  if (!added && !modified) {
    ImGui::SetCursorScreenPos(at);
    const std::string glyph = ui::icon_glyph(description.icon);
    ui::status_icon(glyph, t.muted);
    return;
  }
  const ui::Rect area{at, {at.x + kChangeMarkerWidth, at.y + 18}};
  const char* letter = added ? "A" : "M";
  const ui::Rgba colour = added ? t.agent_added : t.agent_changed;
  ui::aligned_text(ImGui::GetWindowDrawList(), area.centre().x, area.centre().y,
                                          ui::Align::Centre, letter, ui::kit_font(ui::FontFamily::Monospace, 12),
                                          ui::col32(colour));
  const ui::Response r = ui::interact_at(ui::position_id(letter), area, {.click = false, .drag = false, .enabled = true});
  if (r.hovered) ui::show_tooltip(r, added ? "Added" : "Modified");
}

void draw_change_review(const ui::Theme& t, const ChatSession& chat, PanelActions& actions, float width) {
  // Records being reverted enter none of these totals but still get a row: one pending, one
  // failed, one reverting and one kept give "2 to review", three rows and "1 kept".
  std::size_t to_review = 0, kept = 0, reverted = 0;
  bool revertible = false;
  for (const ChangeRecord& c : chat.changes) {
    if (waits_for_decision(c)) {
      ++to_review;
      revertible = revertible || c.undo.has_value();
    }
    kept += c.state == ReviewState::Kept;
    reverted += c.state == ReviewState::Reverted;
  }
  ImGui::PushID("halvern-change-review");
  {
    PanelRow header(width, interaction_height(), 8);
    header.label("Changes", semibold_font(13), t.text);
    if (to_review > 0) {
      header.label(std::to_string(to_review) + " to review", body_font(12), t.muted);
      if (button_at(header, "Keep All").clicked) actions.push_back(PanelAction::plain(PanelTag::KeepAllChanges));
      // link_at comes last in the condition because calling it draws the link; during a turn, or
      // with nothing to undo, Revert All is absent rather than greyed.
      if (!chat.turn_running && revertible && link_at(header, "Revert All").clicked)
        actions.push_back(PanelAction::plain(PanelTag::RevertAllChanges));
    }
  }
  ImGui::Dummy({0, 4});
  for (std::size_t i = 0; i < chat.changes.size(); ++i) {
    const ChangeRecord& c = chat.changes[i];
    // Decided records are skipped, not removed, so `i` remains the index into chat.changes and not
    // the count of visible rows.
    if (c.state == ReviewState::Kept || c.state == ReviewState::Reverted) continue;
    // Rows repeat the same button labels, and the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    {
      PanelFrame frame(width, {.border = t.border, .left = 8, .right = 8, .top = 4, .bottom = 4});
      change_row(t, chat, c, i, actions, frame.inner());
      if (c.state == ReviewState::Failed) {
        // The 22 points taken off the width are the icon's column, by which the text is shifted
        // below; the floor of 40 keeps a narrow panel from giving a tiny or negative width.
        const ui::RichLayout text = plain_layout("Revert failed: " + c.revert_error, body_font(12), t.danger,
                                                 std::max(40.0f, frame.inner() - 22));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(at);
        const std::string glyph = ui::icon_glyph(kReviewFailedIcon);
        ui::status_icon(glyph, t.danger);
        // Centres a short message on the 18-point icon: a height of 14 moves it down 2. Taller,
        // wrapped text starts level with the icon.
        ImGui::SetCursorScreenPos({at.x + 22, at.y + std::max(0.0f, (18 - text.size.y) * 0.5f)});
        text_block(text);
      }
      if (c.kind == ChangeRecordKind::FileWritten)
        if (const auto text = written_text(c, chat)) file_preview(t, *text, frame.inner());
    }
    ImGui::Dummy({0, 4});
    ImGui::PopID();
  }
  if (kept + reverted > 0) {
    std::string summary;
    if (kept > 0) summary = std::to_string(kept) + " kept";
    if (reverted > 0) summary += (summary.empty() ? "" : ", ") + std::to_string(reverted) + " reverted";
    PanelRow row(width, panel_text_size(summary, body_font(12)).y, 0);
    row.label(summary, body_font(12), t.muted);
  }
  ImGui::PopID();
}

}  // namespace hv::editor
