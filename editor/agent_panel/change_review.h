#pragma once
// The changes the agent's tool calls made, under the transcript: each one
// waiting for a decision with Keep and Revert, a failed revert's message, a
// written file's first lines, and a count of what was kept and reverted.
// Its buttons only queue panel actions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/agent_panel/panel_action.h"
#include "ui/kit/response.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;
struct ChangeRecord;

struct ChangeDescription {
  std::string title;
  std::string detail;
  char32_t icon = 0;
  bool monospace_title = false;
};

ChangeDescription describe_change(const ChangeRecord& record, const ChatSession& chat);

// The lines of a text split at line feeds: a carriage return before a
// feed belongs to the break, a final feed adds no line, "" has none.
std::vector<std::string_view> text_lines(std::string_view text);
// The "text" member of the input of the tool entry that made the record.
std::optional<std::string_view> written_text(const ChangeRecord& record, const ChatSession& chat);

// "A" for an added entity or created file, "M" for a change, else the
// description's icon; the letter's area answers to hover.
void draw_change_marker(const ui::Theme& theme, const ChangeRecord& record, const ChangeDescription& description,
                        ImVec2 at);
// Its width in a row.
inline constexpr float kChangeMarkerWidth = 16;

void draw_change_review(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width);

}  // namespace hv::editor
