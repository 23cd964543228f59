#pragma once
// The conversation's bottom: the composer with its chips, its message field
// (Enter sends, Shift+Enter breaks the line, a large paste becomes an
// attachment), the settings button, the model label and Stop and Send;
// and the conversation column that shares the height between the
// transcript and the block under it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "editor/agent_panel/panel_action.h"
#include "ui/kit/response.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;

// The selected entity offered with the next message.
struct SelectionChip {
  std::string name;
  std::string icon;  // one glyph of the icon font
  std::uint64_t id = 0;
};

// Pastes longer than this, in characters or lines, become attachments.
inline constexpr std::size_t kPasteChars = 1500;
inline constexpr std::size_t kPasteLines = 30;
// Until the bottom block was measured once it counts as this high.
inline constexpr float kBottomBlockGuess = 150;
inline constexpr float kTranscriptLeast = 80;

// Sendable: text other than white space, or an attachment.
bool composer_sendable(const ChatSession& chat);
// Whether a pasted text goes with the message as an attachment.
bool paste_becomes_attachment(std::string_view text);

// The composer's field identifier, once it was drawn; the panel's Escape
// rule asks it.
std::optional<unsigned> composer_field_id();

// The field takes the keyboard as it is drawn in this frame or the next
// (Ctrl+L); typing waits for it meanwhile.
void focus_composer_field();

// The views the other parts of the tab draw into the column, each given
// the full width; an empty slot draws nothing.
struct ConversationSlots {
  std::function<void(float width)> header;         // header and subagent rows
  std::function<void(float width)> above_composer;  // plan strip and sign-in row
  std::function<void(float width)> usage;           // the usage line
  // The plus button's menu, drawn every frame after the button with its place.
  std::function<void(const ui::Rect& anchor)> settings_menu;
  std::function<void()> menu_opened;  // a click on the plus button: opens or closes the menu
};

void draw_composer(const ui::Theme& theme, const ChatSession& chat, const std::optional<SelectionChip>& chip,
                   PanelActions& actions, float width, const ConversationSlots& slots);

// The whole conversation view, filling the region's width and height.
void draw_conversation(const ui::Theme& theme, const ChatSession& chat, const std::optional<SelectionChip>& chip,
                       PanelActions& actions, const ConversationSlots& slots);

}  // namespace hv::editor
