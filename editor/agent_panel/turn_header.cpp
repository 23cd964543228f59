/*
 * Shows the state of a chat's turn, working out the words, call count, time and progress afresh
 * from the session at each draw. The count and the progress line share one rule: a call has been
 * reached once it is neither asking nor queued. Whether Escape is free is kept in the UI kit's
 * memory, so it has to be stored before the header is drawn.
 */
#include "editor/agent_panel/turn_header.h"

#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/view_pieces.h"
#include "editor/chat/chat_session.h"
#include "ui/mark/mark_painter.h"

namespace hv::editor {

namespace {

ImGuiID escape_taken_key() { return ImHashStr("halvern-agent-escape-taken"); }

bool is_tool_in(const ChatSession& chat, std::size_t index, std::initializer_list<ToolCallState> states) {
  // An index past the transcript's end, or an entry of another kind, answers false, so the call is
  // read only from tool entries.
  if (index >= chat.transcript.size() || chat.transcript[index].kind != EntryKind::Tool) return false;
  return std::ranges::find(states, chat.transcript[index].call.state) != states.end();
}

}  // namespace

std::string clock_text(std::chrono::nanoseconds length) {
  // A negative length shows as 0:00; 67 seconds give "1:07".
  const long long seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(length).count());
  return std::to_string(seconds / 60) + (seconds % 60 < 10 ? ":0" : ":") + std::to_string(seconds % 60);
}

float progress_fraction(const ChatSession& chat) {
  const std::vector<std::size_t>& batch = chat.running_batch();
  if (batch.empty()) return 0;
  std::size_t started = 0;
  for (std::size_t i : batch) started += is_tool_in(chat, i, {ToolCallState::Asking, ToolCallState::Queued}) ? 0 : 1;
  // A pending snapshot counts as one more call under way; the min() below keeps the sum within the
  // batch.
  if (chat.snapshot_pending()) ++started;
  if (started == 0) return 0;
  // The current call is not done yet, hence the minus one: with 2 of 4 calls started the line
  // stands at 1/4. The return above keeps zero out, since 0 - 1 would wrap around in an unsigned
  // type.
  return float(std::min(started, batch.size()) - 1) / float(batch.size());
}

std::optional<std::string> call_count_text(const ChatSession& chat) {
  const std::vector<std::size_t>& batch = chat.running_batch();
  if (!chat.turn_running || batch.empty()) return std::nullopt;
  std::size_t done = 0;
  for (std::size_t i : batch) done += is_tool_in(chat, i, {ToolCallState::Asking, ToolCallState::Queued}) ? 0 : 1;
  if (chat.snapshot_pending()) ++done;
  done = std::min(done, batch.size());
  // While no call has been reached the count is 0 but shown as 1, so three queued calls read "Call
  // 1 of 3".
  return "Call " + std::to_string(std::max<std::size_t>(done, 1)) + " of " + std::to_string(batch.size());
}

bool batch_waits_for_user(const ChatSession& chat) {
  return std::ranges::any_of(chat.running_batch(),
                             [&](std::size_t i) { return is_tool_in(chat, i, {ToolCallState::Asking}); });
}

bool ends_in_error(const ChatSession& chat) {
  return !chat.transcript.empty() && chat.transcript.back().kind == EntryKind::Error;
}

std::string_view turn_state_text(const ChatSession& chat, bool waiting, bool stopped_on_error) {
  // The running turn is tested first, so an error at the transcript's end shows only once the turn
  // is over.
  if (chat.turn_running) return waiting ? "Waiting for You" : "Running";
  if (stopped_on_error) return "Stopped on an Error";
  return chat.last_turn_took ? "Done" : "Ready";
}

std::optional<std::chrono::nanoseconds> turn_time(const ChatSession& chat, ChatInstant now) {
  if (chat.turn_running) {
    if (chat.turn_started) return now - *chat.turn_started;
    return std::nullopt;
  }
  return chat.last_turn_took;
}

void set_escape_taken(bool taken) { ui::set_kit_memory(escape_taken_key(), taken); }

bool escape_free() {
  const bool* taken = ui::kit_memory<bool>(escape_taken_key());
  return !taken || !*taken;
}

bool escape_pressed() {
  const ImGuiIO& io = ImGui::GetIO();
  // Key repeat is off, so holding Escape counts as one press.
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) && !io.KeyCtrl && !io.KeyShift &&
         !io.KeyAlt && !io.KeySuper;
}

bool draw_turn_header(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width,
                      ChatInstant now) {
  const bool waiting = batch_waits_for_user(chat);
  {
    PanelRow row(width, 30, 8);
    const ImVec2 cell = row.take_left({20, 20});
    ui::busy_indicator({cell.x + 10, cell.y + 10}, 20, chat.turn_running && !waiting, theme.bg);
    row.label(turn_state_text(chat, waiting, ends_in_error(chat)), semibold_font(13), theme.text);
    if (!chat.turn_running && row_icon_button(row, 0xE16C, 30, "New Conversation", true).clicked)
      actions.push_back(PanelAction::plain(PanelTag::NewConversation));
    if (const auto calls = call_count_text(chat)) row.label(*calls, body_font(12), theme.muted);
    if (const auto took = turn_time(chat, now)) row.label(clock_text(*took), body_font(12), theme.faint);
  }
  if (!chat.turn_running) return false;
  bool stopped = false;
  if (escape_free() && escape_pressed()) {
    // Marked at once, so that code asking escape_free() later in the frame does not act on the
    // same press.
    set_escape_taken(true);
    actions.push_back(PanelAction::plain(PanelTag::Stop));
    stopped = true;
  }
  add_space(4);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(at, {at.x + width, at.y + 2}, ui::col32(theme.border));
  const float done = std::min(1.0f, progress_fraction(chat));
  if (done > 0) painter->AddRectFilled(at, {at.x + width * done, at.y + 2}, ui::col32(theme.progress));
  ImGui::Dummy({width, 2});
  return stopped;
}

}  // namespace hv::editor
