#include "shell/keys/key_rules.h"


namespace hv::shell {

KeyOutcome key_outcome(const KeyEvent& event, const KeyContext& context) {
  KeyOutcome out;
  if (event.scancode <= 0 || event.scancode > 255 || event.repeat) return out;
  const auto code = static_cast<engine::KeyCode>(event.scancode);
  // A release goes to the game, also of a key a widget took since its
  // press (the game may hold it), but for the window's own key.
  if (!event.pressed) {
    if (!context.own_key_held) out.send = code;
    return out;
  }
  const bool other_editor_view = context.editing && !context.editor_scene_view;
  if (code == engine::keys::kEscape) {
    if (context.editor_holds_escape) return out;
    if (context.mouse_in_game) {
      out.release_game_mouse = true;
      return out;
    }
    // In a game run Escape quits only when nothing else takes it: a text
    // field, the chat prompt or the game's own input map. Once the editor
    // was shown it never ends the program: it closes what is open or
    // clears the selection there, and goes to the game while it plays,
    // also under the shown editor when the game's input map reads it.
    if (!context.editor_session && !context.chat_open && !context.game_takes_escape && !context.ui_text_focus)
      out.quit = true;
    if (context.editing && !context.game_takes_escape) return out;
  } else if (code == engine::keys::kF1) {
    out.cycle_overlay = true;
  } else if (code == kPlayKey) {
    out.toggle_play = !context.player_mode;
    // The editor's key: the game that plays once it is pressed does not
    // hear it, nor the editor's free camera once it stops.
    if (out.toggle_play) {
      out.own_key = true;
      return out;
    }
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
  // Ctrl, Alt or Super with a key is the editor's shortcut, not a step of
  // its flying camera (Ctrl+D would nudge the view to the right).
  if (event.chord && context.editing) return out;
  out.send = code;
  return out;
}

uint8_t next_overlay_mode(uint8_t mode) { return mode >= 2 ? 0 : static_cast<uint8_t>(mode + 1); }

std::optional<float> wheel_lines(float lines, bool over_ui) {
  if (over_ui) return std::nullopt;
  return lines;
}

bool send_mouse_button(bool pressed, bool over_ui) { return !pressed || !over_ui; }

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
