/*
 * Draws the boxed sign-in notice from the chat's optional sign-in state and turns its buttons into
 * queued actions. The stage decides everything shown: the status text is built first, then drawn
 * either as an error line or as an icon with one line of text, and a second row holds the buttons
 * for that stage. Nothing here changes the state; whoever handles the appended actions does, and a
 * later frame shows the result.
 */
#include "editor/agent_panel/sign_in_row.h"

#include <string>

#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/view_pieces.h"
#include "editor/chat/chat_session.h"
#include "ui/mark/mark_painter.h"
#include "ui/widgets/chips.h"

namespace hv::editor {

std::string_view sign_in_provider_name(std::string_view provider) {
  return provider == "claude-code" ? "Claude Code" : "Cursor CLI";
}

std::string sign_in_status_text(const SignInState& state) {
  const std::string_view name = sign_in_provider_name(state.provider);
  switch (state.stage) {
    case SignInState::Stage::NeedsSignIn: return std::string(name) + " Is Not Signed In";
    case SignInState::Stage::Waiting: return "Waiting for the Browser";
    case SignInState::Stage::Failed: return std::string(name) + " Sign-In Failed: " + state.message;
  }
  // Reached only by a stage value outside the three cases, which gives an empty status.
  return {};
}

void draw_sign_in_row(const ui::Theme& theme, const ChatSession& chat, PanelActions& actions, float width) {
  if (!chat.sign_in) return;
  const SignInState& state = *chat.sign_in;
  const PanelFont font = body_font(12);
  const std::string status = sign_in_status_text(state);
  {
    // The inner block ends the frame before the last gap is added, so that gap lies below the box,
    // not inside it.
    PanelFrame frame(width, {.border = theme.border, .left = 8, .right = 8, .top = 8, .bottom = 8});
    const float inner = frame.inner();
    if (state.stage == SignInState::Stage::Failed) {
      error_line(theme, status, inner);
    } else {
      PanelRow row(inner, 18, 8);
      if (state.stage == SignInState::Stage::Waiting) {
        const ImVec2 cell = row.take_left({16, 16});
        // The indicator is placed by its centre, so half of the 16-pixel cell is added: a cell at
        // x 100 gives 108.
        ui::busy_indicator({cell.x + 8, cell.y + 8}, 16, true, theme.bg);
      } else {
        row.badge(0xE73C, theme.muted);
      }
      row.one_line(status, font, theme.text);
    }
    add_space(8);
    PanelRow buttons(inner, 22, 8);
    if (state.stage == SignInState::Stage::Waiting) {
      // While waiting the link may still be empty; then Cancel is the row's only button.
      if (!state.url.empty()) {
        // The link button draws at the cursor, so the row first reserves a cell as wide as the
        // text.
        ImGui::SetCursorScreenPos(buttons.take_left(panel_text_size("Open the Link Again", font)));
        if (ui::link_button("Open the Link Again").clicked)
          actions.push_back(PanelAction::with_text(PanelTag::OpenLink, state.url));
      }
      if (row_button(buttons, view_button("Cancel")).clicked)
        actions.push_back(PanelAction::plain(PanelTag::DismissSignIn));
    } else {
      // A first try and a retry append the same action; only the caption differs.
      const char* first = state.stage == SignInState::Stage::NeedsSignIn ? "Sign In" : "Try Again";
      if (row_button(buttons, view_button(first)).clicked) actions.push_back(PanelAction::plain(PanelTag::SignIn));
      if (row_button(buttons, view_button("Dismiss")).clicked)
        actions.push_back(PanelAction::plain(PanelTag::DismissSignIn));
    }
  }
  add_space(8);
}

}  // namespace hv::editor
