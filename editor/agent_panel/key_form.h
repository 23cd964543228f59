#pragma once
// The key form: the Anthropic or Cursor API key given once to the agent
// program, or the subscription model of that provider instead.

#include <optional>
#include <string>
#include <string_view>

#include "editor/agent_panel/panel_action.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;

// The provider the form is for: the one asked for, else "cursor" for a
// Cursor API model, else "anthropic".
std::string key_form_provider(const ChatSession& chat);
// Whether the form shows instead of the conversation.
bool key_form_shown(const ChatSession& chat);
// The first model of the provider's subscription, by index.
std::optional<std::size_t> subscription_model(const ChatSession& chat, std::string_view provider);

// The key field takes the keyboard as the form draws in the next frame
// (Ctrl+L); typing waits for it meanwhile.
void focus_key_field();

// Whether the key field has the keyboard.
bool draw_key_form(const ui::Theme& theme, ChatSession& chat, PanelActions& actions, float width);

}  // namespace hv::editor
