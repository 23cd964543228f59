#pragma once
// The in-game chat: the latest lines in a small window at the top-left
// corner, and a line the player types and sends.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/theme/theme.h"

namespace hv::shell {

struct ChatLine {
  std::string sender;  // empty for the system's own lines
  std::string text;
};

// What the player is typing, kept by the window application.
struct ChatInput {
  std::string text;
  bool open = false;
  bool focus = false;
};

inline constexpr size_t kChatMessageChars = 200;

// The message a typed line sends: control characters dropped, at most 200
// characters, trimmed; empty when nothing is left.
std::string clean_chat_message(std::string_view typed);

// Lines from `first` to the end: a sender in semibold before the text, both
// in `name`; lines without a sender in `notice`.
void draw_chat_lines(const std::vector<ChatLine>& lines, size_t first, ui::Rgba name, ui::Rgba notice);

// Draws the window when chat is enabled; answers the message sent this frame.
std::optional<std::string> draw_chat_window(const std::vector<ChatLine>& lines, bool chat_enabled, ChatInput& input);

}  // namespace hv::shell
