#pragma once
// The boxed row above the composer while a command-line agent needs its
// user to sign in, waits for the browser, or failed to sign in.

#include <string>
#include <string_view>

#include "editor/agent_panel/panel_action.h"
#include "ui/theme/theme.h"

namespace hv::editor {

class ChatSession;
struct SignInState;

// "Claude Code" for "claude-code", "Cursor CLI" for any other provider.
std::string_view sign_in_provider_name(std::string_view provider);
// The status line's text for the state's stage.
std::string sign_in_status_text(const SignInState& state);

// Draws nothing without a sign-in state.
void draw_sign_in_row(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width);

}  // namespace hv::editor
