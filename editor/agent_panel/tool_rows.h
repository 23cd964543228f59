#pragma once
// The rows of the agent's tool calls in the message list, one body per
// state, and the small rows under a user message. Only the permission
// buttons act, by queueing an answer.

#include <string>
#include <string_view>
#include <vector>

#include "editor/agent_panel/panel_action.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;
struct ChangeRecord;
struct ToolCall;

// The longest text of a failed call's result and of a permission card's input.
inline constexpr std::size_t kToolTextChars = 240;

void draw_waiting_row(const ui::Theme& t, const ToolCall& call, float width);
void draw_queued_row(const ui::Theme& t, const ToolCall& call, float width);
void draw_running_row(const ui::Theme& t, const ToolCall& call, float width);
void draw_failed_rows(const ui::Theme& t, const ToolCall& call, float width);
// `word` is "denied" or "not run".
void draw_not_run_row(const ui::Theme& t, const ToolCall& call, std::string_view word, float width);
void draw_permission_title_row(const ui::Theme& t, const ToolCall& call, float width);
// Allow and Deny; a click queues AnswerPermission for `entry`.
void draw_permission_buttons(PanelActions& actions, std::size_t entry, float width);
// The card of the call that waits first for the user's answer.
void draw_permission_card(const ui::Theme& t, const ToolCall& call, std::size_t entry, PanelActions& actions,
                          float width);

// A group of finished calls: the header, and with two or more calls a row
// per change and the tool names.
void draw_done_group(const ui::Theme& t, const ChatSession& chat, const std::vector<std::string>& summaries,
                     const std::vector<std::size_t>& changes, float width);
// The tools' names, the first word of each summary, repeats in a row once.
std::string tool_names_caption(const std::vector<std::string>& summaries);

void draw_error_row(const ui::Theme& t, std::string_view text, float width);
// "Queued" or "Not Sent" under a user message, at the right.
void draw_status_caption(const ui::Theme& t, std::string_view word, float width);
// One chip per name, in order, flush right.
void draw_selection_chips(const std::vector<std::string>& names, float width);

}  // namespace hv::editor
