#pragma once
// The subagents in the Agent tab: a row per subagent under the header that
// opens its page, and the page itself with its header, way back, failure
// line and own transcript, whose actions go to that subagent.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "editor/agent_panel/panel_action.h"
#include "editor/chat/chat_clock.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;
struct Subagent;
enum class SubagentStatus;

// The status's label, "Failed" … "Done".
std::string_view subagent_status_label(SubagentStatus status);
// The label's colour in the theme.
ui::Rgba subagent_status_colour(const ui::Theme& theme, SubagentStatus status);
// The badge's time: the last turn's length, else since the turn began,
// else 0; none while starting.
std::optional<std::chrono::nanoseconds> subagent_time(const Subagent& subagent, ChatInstant now);
// The task's first 300 characters, then "..." when it was longer.
std::string task_tooltip(std::string_view task);
// The one-line summary of the latest tool call since the current task was
// sent, cut to 60 characters; none without one.
std::optional<std::string> latest_tool_summary(const Subagent& subagent);

// The mark, label and time in a run at the cursor.
void draw_subagent_status_badge(const ui::Theme& theme, const Subagent& subagent, ChatInstant now);

// One row per subagent, 8 points below the header; a click appends
// ShowSubagent with its index. Draws nothing without subagents.
void draw_subagent_rows(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width,
                        ChatInstant now);

// The page of subagent `index` (in range) in `height`. Escape, when free,
// appends ShowSubagent with no index; answers whether it did. The page's
// own actions are appended wrapped as SubagentAction with the index.
bool draw_subagent_page(const ui::Theme& theme, const ChatSession& chat, std::size_t index, PanelActions& actions,
                        float width, float height, ChatInstant now);

// Wraps `inner` for subagent `index`.
PanelAction subagent_action(std::size_t index, PanelAction inner);

}  // namespace hv::editor
