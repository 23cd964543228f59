#pragma once
// One chat session's transcript as a column of rows: the user's messages
// in bubbles at the right, replies parsed into blocks, thinking in a
// folding section, runs of tool calls as one row, notes and errors, and
// "Writing" while the agent works. Heights of drawn rows are remembered,
// so rows far outside the view are passed over at their heights.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/agent_panel/panel_action.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;

// Rows are passed over when they lie this far outside the visible part.
inline constexpr float kRowBand = 400;

struct RowSlot {
  bool filled = false;
  std::uint64_t digest = 0;
  float height = 0;
};
struct RowHeightCache {
  float width = 0;
  std::vector<RowSlot> slots;  // one per entry; a row's first entry's is used
};

struct MessageListOptions {
  bool skip_far_rows = true;  // off only to measure what skipping saves
};
// What one frame of the list did.
struct MessageListStats {
  std::size_t rows = 0, drawn = 0, skipped = 0;
  bool writing = false;
};

// Draws the list at the cursor, `width` wide; changes nothing in the chat.
MessageListStats draw_message_list(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions,
                                   float width, const MessageListOptions& options = {});

// A user's message (`plain`) or a reply in its bubble, in a row `width` wide.
void draw_message_bubble(const ui::Theme& theme, std::string_view text, bool plain, float width);

// The widest a bubble's content may be in a row of width `available`.
float bubble_content_limit(float available);

// The row digest over entries [first, last]: lengths, states and flags only.
std::uint64_t row_digest(const ChatSession& chat, std::size_t first, std::size_t last);

}  // namespace hv::editor
