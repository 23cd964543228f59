// What keys, the wheel, mouse buttons and pasted text turn into.

#include <gtest/gtest.h>

#include "shell/keys/key_rules.h"

namespace hv::shell {
namespace {

// Codes the rows below hand in and, where the game gets the key, expect back unchanged in `send`.
constexpr int kEscape = 41, kF1 = 58, kF2 = 59, kF11 = 68, kW = 26, kA = 4, kE = 8, kR = 21;

// Each row runs `key_outcome` on one event and one context and compares the whole outcome. A field
// that `want` leaves out must therefore keep its default, so `{}` demands that the key is not sent
// and has no other effect either.
TEST(KeyRules, KeysTable) {
  struct Case {
    const char* what;
    // Filled by position: the code, whether it is down, whether it is a repeat, and last whether
    // Ctrl is held, which the plain rows leave off. `{kE, true, false, true}` is a press of E with
    // Ctrl.
    KeyEvent event;
    KeyContext context;
    KeyOutcome want;
  };
  // The contexts build on copies, so a flag set on one reaches those copied from it later:
  // `bound_game_mouse` has `player_mode` and `game_takes_escape` from `bound` as well as its own
  // `mouse_in_game`.
  KeyContext typing;
  typing.ui_wants_keyboard = true;
  KeyContext game_mouse;
  game_mouse.mouse_in_game = true;
  KeyContext player;
  player.player_mode = true;
  // Differs from the default context in this one flag, which alone takes `quit` away: Escape gives
  // `send` and `quit` with `{}`, but just `send` here.
  KeyContext playing_in_editor;
  playing_in_editor.editor_session = true;
  KeyContext chat = player;
  chat.chat_open = true;
  KeyContext bound = player;
  bound.game_takes_escape = true;
  KeyContext bound_game_mouse = bound;
  bound_game_mouse.mouse_in_game = true;
  KeyContext editor;
  editor.editing = true;
  editor.editor_session = true;
  // The Scene view is on by default, which the gizmo rows for `editor` count on; here it is turned
  // off.
  KeyContext workshop = editor;
  workshop.editor_scene_view = false;
  KeyContext dragging = editor;
  dragging.editor_holds_escape = true;
  KeyContext field = editor;
  field.ui_wants_keyboard = field.ui_text_focus = true;
  KeyContext looking = editor;
  looking.look_held = true;
  // With the game live under the editor, W goes out as `send`; in plain `editor` the same press
  // gives `gizmo_mode` 0 and is not sent.
  KeyContext debug_pause = editor;
  debug_pause.game_live = true;
  KeyContext game_hears = debug_pause;
  game_hears.game_takes_escape = true;
  KeyContext game_hears_typing = game_hears;
  game_hears_typing.ui_wants_keyboard = true;
  // Stands for the time after an F2 press whose outcome had `own_key` set. The release is then
  // withheld, as the press was not sent either; in `player`, where the press is sent, so is the
  // release.
  KeyContext own_f2;
  own_f2.own_key_held = true;
  // Rows that differ in a single flag fix which rule wins. Escape in `bound` is sent, but with
  // `mouse_in_game` added it gives just `release_game_mouse`, so that press neither reaches the
  // game nor quits. Likewise `typing` swallows W, yet F1 still cycles the overlay without being
  // sent.
  const Case cases[] = {
      {"a press is sent by its physical code", {kA, true, false}, {}, {.send = kA}},
      {"a repeat is dropped", {kA, true, true}, {}, {}},
      {"a release is always sent", {kA, false, false}, typing, {.send = kA}},
      {"a repeated release is dropped too", {kA, false, true}, {}, {}},
      {"an unknown key has no code", {300, true, false}, {}, {}},
      {"Escape ends a game run and is sent", {kEscape, true, false}, player, {.send = kEscape, .quit = true}},
      {"so does a run the editor was never shown in", {kEscape, true, false}, {}, {.send = kEscape, .quit = true}},
      {"Escape while the game plays inside the editor is the game's, never the end", {kEscape, true, false},
       playing_in_editor, {.send = kEscape}},
      {"Escape first gives the game view's mouse back", {kEscape, true, false}, game_mouse,
       {.release_game_mouse = true}},
      {"Escape with the chat prompt open does not quit", {kEscape, true, false}, chat, {.send = kEscape}},
      {"Escape the game's input map reads is the game's key", {kEscape, true, false}, bound, {.send = kEscape}},
      {"its release is sent too", {kEscape, false, false}, bound, {.send = kEscape}},
      {"the game view's mouse still comes back first", {kEscape, true, false}, bound_game_mouse,
       {.release_game_mouse = true}},
      {"F1 cycles the overlay and is sent", {kF1, true, false}, {}, {.send = kF1, .cycle_overlay = true}},
      {"F11 toggles full screen", {kF11, true, false}, {}, {.send = kF11, .toggle_fullscreen = true}},
      {"F2 has no editor to open in player mode", {kF2, true, false}, player, {.send = kF2}},
      {"F2 shows or hides the editor, and is the editor's key, not the game's", {kF2, true, false}, {},
       {.toggle_play = true, .own_key = true}},
      {"so it is while the editor is shown", {kF2, true, false}, editor, {.toggle_play = true, .own_key = true}},
      {"F2 in a text field still toggles, and goes no further", {kF2, true, false}, field,
       {.toggle_play = true, .own_key = true}},
      {"the release of the editor's own F2 is not sent", {kF2, false, false}, own_f2, {}},
      {"F2's release in player mode is the game's", {kF2, false, false}, player, {.send = kF2}},
      {"W is only a key while the game plays", {kW, true, false}, {}, {.send = kW}},
      {"W, E and R choose the gizmo's mode in the Scene view", {kW, true, false}, editor, {.gizmo_mode = 0}},
      {"E rotates", {kE, true, false}, editor, {.gizmo_mode = 1}},
      {"R scales", {kR, true, false}, editor, {.gizmo_mode = 2}},
      {"Ctrl+Shift+E opens the Workshop and leaves the gizmo's mode", {kE, true, false, true}, editor, {}},
      {"nor does Ctrl+R scale", {kR, true, false, true}, editor, {}},
      {"a shortcut in the editor is no step of its camera", {kA, true, false, true}, editor, {}},
      {"while the game plays it reaches the game", {kA, true, false, true}, {}, {.send = kA}},
      {"W while the view turns is sent", {kW, true, false}, looking, {.send = kW}},
      {"W while the game runs under the editor is sent", {kW, true, false}, debug_pause, {.send = kW}},
      {"W during a gizmo drag is sent", {kW, true, false}, dragging, {.send = kW}},
      {"keys of the Workshop or Docs view stay there", {kA, true, false}, workshop, {}},
      {"Escape in the editor's Scene view is the editor's and never ends it", {kEscape, true, false}, editor, {}},
      {"nor in the Workshop or Docs view", {kEscape, true, false}, workshop, {}},
      {"Escape during a gizmo drag goes no further", {kEscape, true, false}, dragging, {}},
      {"Escape the game playing under the editor hears is its own, never the end", {kEscape, true, false}, game_hears,
       {.send = kEscape}},
      {"but a widget with the keyboard keeps it", {kEscape, true, false}, game_hears_typing, {}},
      {"Escape in a text field is the field's", {kEscape, true, false}, field, {}},
      {"a text field takes the key", {kW, true, false}, typing, {}},
      {"a text field does not stop F1's overlay", {kF1, true, false}, typing, {.cycle_overlay = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(key_outcome(c.event, c.context), c.want);
  }
  EXPECT_EQ(next_overlay_mode(0), 1);
  EXPECT_EQ(next_overlay_mode(1), 2);
  EXPECT_EQ(next_overlay_mode(2), 0);
}

// The second argument says whether the pointer is over the UI. A wheel turn there yields no value
// at all, not 0 lines. A press there is withheld but a release is not, since a button pressed over
// the game and let go over a panel would otherwise stay down for the game.
TEST(KeyRules, WheelAndButtonsOverTheUi) {
  EXPECT_EQ(wheel_lines(3, false), 3.0f);
  EXPECT_EQ(wheel_lines(-1.5f, true), std::nullopt);
  EXPECT_TRUE(send_mouse_button(true, false));
  EXPECT_FALSE(send_mouse_button(true, true));
  EXPECT_TRUE(send_mouse_button(false, true)) << "a release over a panel is sent all the same";
}

// Only the pair CR LF is folded to LF; a lone CR stays. Empty text gives no value, while a single
// line break is still text to paste.
TEST(KeyRules, PastedText) {
  EXPECT_EQ(pasted_text("a\r\nb"), "a\nb");
  EXPECT_EQ(pasted_text("a\rb\n"), "a\rb\n");
  EXPECT_EQ(pasted_text("\r\n"), "\n");
  EXPECT_EQ(pasted_text(""), std::nullopt);
}

}  // namespace
}  // namespace hv::shell
