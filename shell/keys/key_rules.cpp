#include "shell/keys/key_rules.h"

#include "platform/text/utf8.h"

namespace hv::shell {

KeyOutcome key_outcome(const KeyEvent& event, const KeyContext& context) {
  KeyOutcome out;
  if (event.scancode <= 0 || event.scancode > 255 || event.repeat) return out;
  const auto code = static_cast<engine::KeyCode>(event.scancode);
  if (!event.pressed) {
    out.send = code;
    return out;
  }
  const bool other_editor_view = context.editing && !context.editor_scene_view;
  if (code == engine::keys::kEscape) {
    if (context.editor_holds_escape) return out;
    if (context.mouse_in_game) {
      out.release_game_mouse = true;
      return out;
    }
    // Escape quits only when nothing else takes it: a text field, the chat
    // prompt, another view of the editor, or the game's own input map.
    if (!context.chat_open && !context.game_takes_escape && !context.ui_text_focus && !other_editor_view)
      out.quit = true;
  } else if (code == engine::keys::kF1) {
    out.cycle_overlay = true;
  } else if (code == engine::keys::kF1 + 1) {
    out.toggle_play = !context.player_mode;
  } else if (code == engine::keys::kF1 + 10) {
    out.toggle_fullscreen = true;
  }
  if (context.ui_wants_keyboard) return out;
  const uint8_t mode = code == engine::keys::kA + ('W' - 'A')   ? 0
                       : code == engine::keys::kA + ('E' - 'A') ? 1
                       : code == engine::keys::kA + ('R' - 'A') ? 2
                                                                : 3;
  if (mode < 3 && !event.chord && context.editing && context.editor_scene_view && !context.game_live && !context.look_held &&
      !context.editor_holds_escape) {
    out.gizmo_mode = mode;
    return out;
  }
  if (other_editor_view) return out;
  out.send = code;
  return out;
}

uint8_t next_overlay_mode(uint8_t mode) { return mode >= 2 ? 0 : static_cast<uint8_t>(mode + 1); }

std::optional<float> wheel_lines(float lines, bool over_ui) {
  if (over_ui) return std::nullopt;
  return lines;
}

bool send_mouse_button(bool pressed, bool over_ui) { return !pressed || !over_ui; }

bool text_is_typed(std::string_view utf8, bool ctrl_or_command) {
  if (ctrl_or_command || utf8.empty()) return false;
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = 0;
    const size_t len = decode_utf8(utf8, i, c);
    if (len == 0) return false;
    i += len;
    if (c < 0x20 || c == 0x7F) return false;
    if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD))
      return false;
  }
  return true;
}

std::optional<std::string> pasted_text(std::string_view clipboard) {
  std::string out;
  out.reserve(clipboard.size());
  for (size_t i = 0; i < clipboard.size(); ++i) {
    if (clipboard[i] == '\r' && i + 1 < clipboard.size() && clipboard[i + 1] == '\n') continue;
    out.push_back(clipboard[i]);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace hv::shell
