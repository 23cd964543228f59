#include "ui/input/input_queue.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <optional>
#include <utility>

#include "platform/text/utf8.h"

namespace hv::ui {

namespace {

ImVec2 floored(float x, float y) { return {std::floor(x), std::floor(y)}; }

bool same(ImVec2 a, ImVec2 b) { return a.x == b.x && a.y == b.y; }

void apply_mods(ImGuiIO& io, uint8_t mods) {
  io.KeyCtrl = mods & kModCtrl;
  io.KeyShift = mods & kModShift;
  io.KeyAlt = mods & kModAlt;
  io.KeySuper = mods & kModSuper;
}

// The toolkit moves the keyboard to a field over the frames after a Tab or
// a widget's call for it (the move's result, then the field's activation),
// and a field takes no typed text in the frame it is activated. Typing
// meanwhile waits: its text would be lost, and its keys would reach what
// holds the keyboard until then (the scene's flying camera, say). So do
// other key presses, which keep their place behind it.
bool keyboard_moving() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool focus_move = (g.NavMoveSubmitted || g.NavMoveForwardToNextFrame) &&
                          (g.NavMoveFlags & (ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi));
  return focus_move || g.NavNextActivateId != 0;
}

// A window the last frame began but kept hidden, as the toolkit does with a
// popup, a menu or a new window in its first frame while it measures it: the
// coming frame cannot point at it yet, so a press meant for it would land
// behind it (and close the popup it opened). Tooltips take no pointer.
bool window_appearing() {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && w->Hidden && !(w->Flags & (ImGuiWindowFlags_NoMouseInputs | ImGuiWindowFlags_Tooltip)))
      return true;
  return false;
}

// Whether a point lies on a window of the toolkit that takes the pointer,
// as the last frame laid them out: a press there may be meant for it. (Not
// one that only the frame before it drew: a press after a key that closed
// a game's screen, held until the frame without it was shown, is the
// world's.)
bool on_toolkit_window(ImVec2 pos) {
  for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Active && !w->Hidden && !(w->Flags & ImGuiWindowFlags_NoMouseInputs) && w->Rect().Contains(pos))
      return true;
  return false;
}

// Whether the toolkit holds the pointer wherever it is, as of the last
// frame: a popup or menu is open (a press anywhere closes it), or a press
// it took is still down (a drag). Its own word for it (`WantCaptureMouse`)
// was worked out as the last frame began, by the windows of the frame
// before: over a screen that the last frame no longer drew, it still says
// the pointer is the toolkit's.
bool toolkit_holds_pointer() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (!g.OpenPopupStack.empty()) return true;
  for (int b = 0; b < kPointerButtons; ++b)
    if (g.IO.MouseDown[b] && g.IO.MouseDownOwned[b]) return true;
  return false;
}

// Whether the keyboard is with a number field opened as text (a click on a
// drag field): only that field reads its Return, after its typed text.
bool number_field_typing() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.ActiveId != 0 && g.TempInputId == g.ActiveId && g.InputTextState.ID == g.ActiveId;
}

// What this frame has changed so far.
struct FrameChanges {
  uint32_t buttons = 0;
  uint32_t world_held = 0;  // buttons the world took a press of, still down
  std::bitset<kKeyCount> keys, presses, command_presses;
  // Counted keys pressed in order with the typing (`set_typing_in_order`).
  std::bitset<kKeyCount> in_order_keys;
  bool key = false, moved = false, wheeled = false, typed = false;
  bool world_key_pressed = false;  // a key the world took was pressed
  // A pointer move waits for the next frame once anything else changed; and
  // after a press the world took, a move onto a window of the toolkit with
  // the button still down, which would show the toolkit a press made there.
  bool move_waits(ImVec2 to) const {
    return buttons != 0 || wheeled || key || typed || (world_held != 0 && on_toolkit_window(to));
  }
};

// The taps of each counted key that the current frame took beyond its first
// press: what `key_presses` adds in that frame of that context.
struct FrameTaps {
  const ImGuiContext* context = nullptr;
  int frame = -1;
  std::array<uint8_t, kKeyCount> again{};
  // The clicks of each pointer button this frame took after its press.
  std::array<uint8_t, kPointerButtons> clicks_again{};
  // The characters beyond 16 bits typed in this frame, by their place in
  // the toolkit's queue of typed characters (which holds U+FFFD there).
  std::vector<std::pair<int, char32_t>> wide;
  // The frame's typing in order, where its taker reads it so.
  bool in_order = false;
  std::vector<TypedStep> steps;
  // The steps of key repeat that the clock gave each key since the last
  // frame, while it was held (up to its release, when this frame took it),
  // and each key's down time as this frame began, which tells whether its
  // presses were read yet (a reader marks them read by changing it). Only
  // once the queue timed the frame (`InputQueue::after_new_frame`).
  bool timed = false;
  std::array<uint16_t, kKeyCount> repeats{};
  std::array<float, kKeyCount> down_time{};
};

FrameTaps& frame_taps() {
  thread_local FrameTaps taps;
  return taps;
}

bool this_frame(const FrameTaps& taps) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  return taps.context == g && taps.frame == g->FrameCount;
}

int taps_again(int key) {
  const FrameTaps& taps = frame_taps();
  return this_frame(taps) ? taps.again[key] : 0;
}

// The steps of key repeat between two moments of a hold, in seconds since
// its press.
int repeat_steps(double from, double to) {
  const ImGuiIO& io = ImGui::GetIO();
  if (to <= from) return 0;
  return std::max(0, ImGui::CalcTypematicRepeatAmount(float(from), float(to), io.KeyRepeatDelay, io.KeyRepeatRate));
}

// When the hand pressed or let go of a key: when the window system made the
// event, where that is known, rather than when a frame read it.
double made_time(const InputEvent& e) { return e.made > 0 ? std::min(e.made, e.time) : e.time; }

// Where each character of `text` beyond 16 bits will lie in the toolkit's
// queue, which holds the text from `first` on, one place a character.
void note_wide_characters(const std::string& text, int first, std::vector<std::pair<int, char32_t>>& wide) {
  int place = first;
  for (std::size_t i = 0; i < text.size(); ++place) {
    char32_t c = 0;
    const std::size_t n = decode_utf8(text, i, c);
    if (n > 0 && c > 0xFFFF) wide.emplace_back(place, c);
    i += n > 0 ? n : 1;
  }
}

// The toolkit's indices of the eight modifier keys: left Ctrl, Shift, Alt
// and Super, then the right ones.
constexpr int kFirstModifierKey = 224, kModifierKeys = 8;

bool is_key(const InputEvent& e, int key, uint8_t mods, bool down) {
  return e.kind == InputKind::Key && e.key == key && e.mods == mods && e.down == down;
}

}  // namespace

bool CountedKeys::counts(int key, uint8_t mods) const {
  if (key < 0 || key >= kKeyCount || (mods & kModSuper)) return false;
  const uint8_t held = mods & (kModCtrl | kModAlt);
  return held == 0 ? plain.test(key) : held == kModCtrl ? with_ctrl.test(key) : held == kModAlt && with_alt.test(key);
}

std::u32string typed_characters() {
  const ImGuiIO& io = ImGui::GetIO();
  const FrameTaps& taps = frame_taps();
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const bool this_frame = taps.context == g && taps.frame == g->FrameCount;
  std::u32string chars;
  chars.reserve(static_cast<std::size_t>(io.InputQueueCharacters.Size));
  std::size_t next = 0;
  for (int i = 0; i < io.InputQueueCharacters.Size; ++i) {
    char32_t c = io.InputQueueCharacters[i];
    if (this_frame && c == 0xFFFD) {
      while (next < taps.wide.size() && taps.wide[next].first < i) ++next;
      if (next < taps.wide.size() && taps.wide[next].first == i) c = taps.wide[next].second;
    }
    chars.push_back(c);
  }
  return chars;
}

void InputQueue::push(InputEvent event) { pending_.push_back(std::move(event)); }

std::vector<InputEvent> InputQueue::take_frame() {
  std::vector<InputEvent> taken = take_frame_share();
  taken_time_ = taken.empty() ? -1.0 : taken.back().time;
  return taken;
}

double InputQueue::made_at(double now) const {
  const double made = taken_time_ >= 0 ? taken_time_ : pending_.empty() ? now : pending_.front().time;
  return made > 0 ? std::min(made, now) : now;
}

std::vector<InputEvent> InputQueue::take_frame_share() {
  ImGuiIO& io = ImGui::GetIO();
  // The frame the toolkit begins next.
  FrameTaps& taps = frame_taps();
  taps.context = ImGui::GetCurrentContext();
  taps.frame = ImGui::GetFrameCount() + 1;
  taps.again.fill(0);
  taps.clicks_again.fill(0);
  taps.wide.clear();
  // Not while a dialog the person asked for is yet to show: the shortcut
  // that asked for it ended its frame, and what comes after it is the
  // dialog's, which reads the keys as the toolkit does (a press it would
  // see only in the frame after the one that took its release), not the
  // typing's taker of the frame before.
  taps.in_order = typing_ && typing_in_order_ && !panel_presses_held_;
  taps.steps.clear();
  taps.timed = false;
  taps.repeats.fill(0);
  // The toolkit lets go of the keys the world took once the frame of their
  // press is over: what read them in that frame (the editor's shortcuts in
  // the Scene view) saw them, what takes the keyboard later does not.
  if (world_keys_.any())
    for (int k = 0; k < kKeyCount; ++k)
      if (world_keys_.test(size_t(k))) io.KeysDown[k] = false;
  std::vector<InputEvent> taken;
  FrameChanges c;
  // The game's named keys and chords tapped in the last frame: the toolkit
  // saw them pressed there and lets go of them now. A press again in this
  // frame is then pressed anew.
  if (let_go_next_frame_.any())
    for (int k = 0; k < kKeyCount; ++k)
      if (let_go_next_frame_.test(size_t(k))) {
        io.KeysDown[k] = false;
        c.keys.set(size_t(k));
      }
  let_go_next_frame_.reset();
  while (!pending_.empty()) {
    const InputEvent& e = pending_.front();
    bool ends_frame = false;
    int counted_key = -1;
    uint8_t counted_mods = 0;
    switch (e.kind) {
      case InputKind::PointerMoved:
      case InputKind::PointerGone: {
        const ImVec2 pos = e.kind == InputKind::PointerGone ? ImVec2(-FLT_MAX, -FLT_MAX) : floored(e.x, e.y);
        if (!same(pos, io.MousePos)) {
          if (c.move_waits(pos)) return taken;
          io.MousePos = pos;
          c.moved = true;
        }
        break;
      }
      case InputKind::Button: {
        if (e.button < 0 || e.button >= kPointerButtons) break;
        const ImVec2 pos = floored(e.x, e.y);
        const bool moves = !same(pos, io.MousePos);
        const bool changes = io.MouseDown[e.button] != e.down;
        // A press waits for what the clicks before it did to be drawn, and one
        // on a window for what the keys did.
        if (changes && e.down &&
            press_wait_.wait(presses_held_ || (window_presses_held_ && on_toolkit_window(pos))))
          return taken;
        // And one on a panel, or anywhere under a dialog, for what it is about to show.
        if (changes && e.down && panel_wait_.wait(held_for_panels(pos.x, pos.y))) return taken;
        // So does one on a window after a key the world took in this frame:
        // that key may open a screen there, and the frame after it holds the
        // press until the game has answered it.
        if (changes && e.down && c.world_key_pressed && on_toolkit_window(pos)) return taken;
        // A click where no window of the toolkit is, while the keys are the
        // world's, is the world's alone: it needs no frame of its own, and
        // clicks and taps behind it are not held back a frame each.
        const bool world = keys_to_world_ && !toolkit_holds_pointer() && !on_toolkit_window(pos) && !window_appearing();
        if (moves && c.move_waits(pos)) return taken;
        if (changes && !world && (((c.buttons >> e.button) & 1) || c.wheeled)) return taken;
        if (changes && e.down && !world && window_wait_.wait(window_appearing())) return taken;
        // And for the keyboard's move to a field (a dialog's, as it opens):
        // the field is activated in the frame after, and a field activated
        // so takes that frame's press from every other widget, so that a
        // click on the dialog's Cancel would do nothing.
        if (changes && e.down && !world && wait_for_keyboard()) return taken;
        // A frame sees the pointer's last move with the button still held
        // (a drag's last stretch), the release only in the next one.
        if (changes && !e.down && !world && (moves || c.moved)) {
          io.MousePos = pos;
          return taken;
        }
        // The press lands where it was made, whatever the pointer did after.
        io.MousePos = pos;
        c.moved = c.moved || moves;
        apply_mods(io, e.mods);
        if (!changes) break;
        io.MouseDown[e.button] = e.down;
        if (!world) c.buttons |= 1u << e.button;
        if (!e.down && e.button == 1 && world_until_right_release_) keys_to_world_ = world_until_right_release_ = false;
        if (world && e.down)
          c.world_held |= 1u << e.button;
        else
          c.world_held &= ~(1u << e.button);
        if (e.down) {
          // The toolkit counts a second click by its own frame clock; the
          // events' times decide instead. Its clock after the coming new
          // frame is its time now plus the frame's step.
          const bool again = e.time - press_time_[e.button] < io.MouseDoubleClickTime;
          io.MouseClickedTime[e.button] = again ? ImGui::GetTime() + io.DeltaTime : -1e9;
          press_time_[e.button] = e.time;
        }
        break;
      }
      case InputKind::Wheel:
        if (c.moved || c.buttons != 0) return taken;
        io.MouseWheel += e.wheel_y;
        io.MouseWheelH += e.wheel_x;
        apply_mods(io, e.mods);
        c.wheeled = true;
        break;
      case InputKind::Key: {
        if (e.key < 0 || e.key >= kKeyCount) break;
        const bool changes = io.KeysDown[e.key] != e.down;
        // A typing key in a text field may change again in the same frame:
        // the field takes its text, not its state.
        const bool types = e.types && !(e.mods & (kModCtrl | kModAlt | kModSuper));
        const bool typing = typing_ && types;
        // With no editor shown the keys are the game's, its chords too; while
        // the editor's camera flies, the chords are the editor's shortcuts.
        const bool game_keys = keys_to_world_ && !world_until_right_release_;
        const bool world = keys_to_world_ && !io.WantCaptureKeyboard && !io.WantTextInput &&
                           (game_keys || !(e.mods & (kModCtrl | kModAlt | kModSuper)));
        // The game's named keys and chords end no frame: what comes after
        // them, their own release among it, goes with the frame it came by,
        // and a tap is held in the game for as long as it was, not for a
        // frame. The toolkit still sees such a key pressed in that frame (a
        // game's dialog reads Escape): its release there waits for the next.
        const bool game_command = world && game_keys;
        if (changes && c.buttons != 0) return taken;
        // Any press waits for the keyboard's move, not typing alone: a paste
        // or a Backspace is meant for the field too, and a shortcut after
        // it keeps its place behind what was typed before.
        if (changes && e.down && wait_for_keyboard()) return taken;
        // A press after the key's release in this frame goes with it: the
        // toolkit sees the key pressed anew, and only the release, which
        // nothing reads, is not seen. A tap then costs one frame, not two.
        const bool pressed_again = changes && e.down && c.keys.test(e.key) && !c.presses.test(e.key);
        // Typed text holds back a press, which may act on it, not a release:
        // a held key's repeats type, and its release would wait a frame.
        // The Return that ends the typing in a number field needs no frame
        // of its own: the field reads its typed text before its keys, so it
        // applies what was typed and then lets go, as it would a frame
        // later. (Other takers of typing may read Return before the text.)
        const bool enter = e.key == io.KeyMap[ImGuiKey_Enter] || e.key == io.KeyMap[ImGuiKey_KeyPadEnter];
        const bool ends_typing =
            typing_ && enter && !(e.mods & (kModCtrl | kModAlt | kModSuper)) && number_field_typing();
        // Nor does a key the taker counts, with no Ctrl, Alt or Super, where
        // it applies typed text before its keys: a letter and the arrow
        // after it go in one frame, in that order.
        const bool after_typing = typing_ && (typing_read_first_ || taps.in_order) && e.command &&
                                  !(e.mods & (kModCtrl | kModAlt | kModSuper)) && counted_.counts(e.key, e.mods);
        // Where it reads the typing and those keys in order, such a key ends
        // no frame either, and its release and its presses again go in the
        // frame too: the taker has each press in its place among the text.
        const bool in_order_key = taps.in_order && after_typing;
        const bool keeps_order = taps.in_order && c.in_order_keys.test(e.key);
        if (changes && !typing && !world &&
            ((c.keys.test(e.key) && !pressed_again && !keeps_order) ||
             ((c.typed || c.in_order_keys.any()) && e.down && !ends_typing && !after_typing)))
          return taken;
        apply_mods(io, e.mods);
        // The text that comes next is the last pressed key's; a release
        // ends its hold for the world, which the toolkit let go of already.
        const bool modifier = e.key >= kFirstModifierKey && e.key < kFirstModifierKey + kModifierKeys;
        if (changes && e.down && !modifier) text_key_ = e.key;
        if (changes && e.down && world) c.world_key_pressed = true;
        if (!e.down) {
          if (e.key == text_key_) text_key_ = -1;
          world_keys_.reset(size_t(e.key));
        }
        // Ctrl+Tab would open the toolkit's own window switcher, which lists
        // the windows by their inner names: that press is not given to it.
        const bool switcher = e.down && e.key == io.KeyMap[ImGuiKey_Tab] && (e.mods & kModCtrl);
        const bool seen_till_next_frame = changes && !e.down && game_command && c.command_presses.test(e.key);
        if (seen_till_next_frame) let_go_next_frame_.set(size_t(e.key));
        if (changes && !switcher) {
          if (!seen_till_next_frame) io.KeysDown[e.key] = e.down;
          c.keys.set(e.key);
          if (e.down) c.presses.set(e.key);
          if (e.down && e.command) c.command_presses.set(e.key);
          // The world's keys hold no pointer move back: the toolkit reads
          // neither, and taps made while the mouse moves land with their frame.
          // Nor does a key's release, but a modifier's, which changes what
          // the pointer does: the click after a field's Return lands with
          // the Return's release rather than a frame after it.
          c.key = c.key || (!world && (e.down || modifier));
          note_hold(e);
          // Down at the frame's start: the new frame counts it pressed
          // only from a key that was up.
          if (pressed_again) io.KeysDownDuration[e.key] = -1.0f;
          if (taps.in_order && e.down && counted_.counts(e.key, e.mods)) taps.steps.push_back({{}, e.key, e.mods});
          if (in_order_key && e.down) c.in_order_keys.set(size_t(e.key));
        }
        ends_frame = e.down && ((e.command && !game_command && !in_order_key) || (changes && e.key == handover_key_));
        if (changes && ends_frame && counted_.counts(e.key, e.mods)) {
          counted_key = e.key;
          counted_mods = e.mods;
        }
        break;
      }
      case InputKind::Text: {
        // A key the world holds types nothing: its text is the world's.
        if (text_key_ >= 0 && world_keys_.test(size_t(text_key_))) break;
        // The text of the world's taps, which no field takes, holds nothing
        // back and waits for nothing.
        const bool world = keys_to_world_ && !typing_ && !io.WantTextInput && !io.WantCaptureKeyboard;
        if (!world && (c.buttons != 0 || c.moved || c.wheeled)) return taken;
        if (!world && wait_for_keyboard()) return taken;
        note_wide_characters(e.text, io.InputQueueCharacters.Size, taps.wide);
        io.AddInputCharactersUTF8(e.text.c_str());
        if (taps.in_order && !world) {
          if (taps.steps.empty() || taps.steps.back().key >= 0) taps.steps.push_back({});
          taps.steps.back().text += e.text;
        }
        c.typed = c.typed || !world;
        break;
      }
      case InputKind::Focus:
        io.AddFocusEvent(e.down);
        // Losing the focus lets every key go.
        if (!e.down) {
          std::fill(key_down_time_.begin(), key_down_time_.end(), -1.0);
          world_keys_.reset();
          let_go_next_frame_.reset();
          text_key_ = -1;
        }
        break;
    }
    const bool counted_press = e.kind == InputKind::Button && e.button == 0 && e.down && (c.buttons & 1) &&
                               std::any_of(click_areas_.begin(), click_areas_.end(), [&](const ClickArea& a) {
                                 return a.holds(std::floor(e.x), std::floor(e.y));
                               });
    taken.push_back(std::move(pending_.front()));
    pending_.pop_front();
    if (counted_press) take_clicks_again(taken.back(), taken);
    if (counted_key >= 0) take_taps_again(counted_key, counted_mods, taken);
    if (ends_frame) break;
  }
  return taken;
}

void InputQueue::keep_for_world(const InputEvent& press) {
  if (press.kind != InputKind::Key || !press.down || press.key < 0 || press.key >= kKeyCount) return;
  if (press.key >= kFirstModifierKey && press.key < kFirstModifierKey + kModifierKeys) return;
  // Only while the key is down from that very press: a tap whose release
  // came in the same frame is over already.
  if (key_down_time_[size_t(press.key)] != made_time(press)) return;
  world_keys_.set(size_t(press.key));
  key_down_time_[size_t(press.key)] = -1.0;
}

void InputQueue::take_taps_again(int key, uint8_t mods, std::vector<InputEvent>& taken) {
  // Each release followed by a press again with the same modifiers, the
  // modifiers perhaps let go and pressed again between (a hand that taps
  // Alt+Down, Alt+Down): the key stays down for the toolkit, and the tap
  // is counted. The last release waits for the next frame, as after any
  // press.
  uint8_t& again = frame_taps().again[key];
  while (again < 255) {
    std::size_t next = 0;
    bool released = false;
    int modifiers[kModifierKeys] = {};  // each one's presses less its releases
    for (; next < pending_.size(); ++next) {
      const InputEvent& e = pending_[next];
      if (e.kind != InputKind::Key) return;
      if (e.key == key && !e.down && !released) {
        released = true;
        continue;
      }
      if (e.key == key) break;
      if (e.key < kFirstModifierKey || e.key >= kFirstModifierKey + kModifierKeys) return;
      modifiers[e.key - kFirstModifierKey] += e.down ? 1 : -1;
    }
    if (next == pending_.size() || !released || !is_key(pending_[next], key, mods, true) ||
        std::any_of(std::begin(modifiers), std::end(modifiers), [](int n) { return n != 0; }))
      return;
    key_down_time_[key] = made_time(pending_[next]);
    repeats_counted_[key] = 0;
    FrameTaps& taps = frame_taps();
    if (taps.in_order) taps.steps.push_back({{}, key, pending_[next].mods});
    for (std::size_t i = 0; i <= next; ++i) {
      taken.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    ++again;
  }
}

void InputQueue::take_clicks_again(InputEvent press, std::vector<InputEvent>& taken) {
  // Each release followed by a press again, both where the press was and
  // with no other input between (the pointer may report the same place
  // again): the button stays down for the toolkit, and the click is
  // counted. The last release waits for the next frame, as after any press.
  const int button = press.button;
  const ImVec2 at = floored(press.x, press.y);
  const auto here = [&](const InputEvent& e) { return same(floored(e.x, e.y), at); };
  // Where the next click's press waits, after its release; none when what
  // follows is no click at the same place.
  const auto next_press = [&]() -> std::optional<std::size_t> {
    bool released = false;
    for (std::size_t next = 0; next < pending_.size(); ++next) {
      const InputEvent& e = pending_[next];
      if (e.kind == InputKind::PointerMoved && here(e)) continue;
      if (e.kind != InputKind::Button || e.button != button || !here(e)) return std::nullopt;
      if (e.down) return released ? std::optional<std::size_t>(next) : std::nullopt;
      if (released) return std::nullopt;
      released = true;
    }
    return std::nullopt;
  };
  uint8_t& again = frame_taps().clicks_again[size_t(button)];
  while (again < 255) {
    const std::optional<std::size_t> next = next_press();
    if (!next) return;
    press_time_[button] = pending_[*next].time;
    for (std::size_t i = 0; i <= *next; ++i) {
      taken.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    ++again;
  }
}

int clicks_again(int button) {
  const FrameTaps& taps = frame_taps();
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (button < 0 || button >= kPointerButtons || taps.context != g || taps.frame != g->FrameCount) return 0;
  return taps.clicks_again[size_t(button)];
}

bool InputQueue::held_for_panels(float x, float y) const {
  return panel_presses_held_ ||
         std::any_of(held_panels_.begin(), held_panels_.end(), [&](const ClickArea& a) { return a.holds(x, y); });
}

bool InputQueue::wait_for_keyboard() { return keyboard_wait_.wait(typing_held_ || keyboard_moving()); }

bool InputQueue::FrameWait::wait(bool held) {
  if (!held) {
    waited = 0;
    return false;
  }
  if (waited == 0) since = ImGui::GetTime();
  // A wait that ran out is spent until the hold ends: what waits then goes
  // on at its own pace, not a few frames late again and again.
  if (waited >= limit && ImGui::GetTime() - since >= seconds) return false;
  ++waited;
  return true;
}

void forget_typing_of_fields_let_go() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId == 0 && !keyboard_moving()) g.WantTextInputNextFrame = 0;
}

std::optional<std::pair<float, float>> InputQueue::first_waiting_release(int button) const {
  for (const InputEvent& e : pending_) {
    if (e.kind != InputKind::Button || e.button != button) continue;
    if (e.down) return std::nullopt;
    return std::pair{e.x, e.y};
  }
  return std::nullopt;
}

std::vector<DeviceMotion> InputQueue::take_motion_before_button() {
  std::vector<DeviceMotion> motion;
  for (const PointerStep& step : take_pointer_steps_before_button())
    if (step.motion.dx != 0 || step.motion.dy != 0) motion.push_back(step.motion);
  return motion;
}

std::vector<PointerStep> InputQueue::take_pointer_steps_before_button() {
  std::vector<PointerStep> steps;
  for (InputEvent& e : pending_) {
    if (e.kind == InputKind::Button || e.kind == InputKind::Key || e.kind == InputKind::Wheel) break;
    if (e.kind != InputKind::PointerMoved && e.kind != InputKind::PointerGone) continue;
    PointerStep step{{std::exchange(e.dx, 0.0f), std::exchange(e.dy, 0.0f), e.made}, std::nullopt};
    if (e.kind == InputKind::PointerMoved) step.at = std::pair{e.x, e.y};
    steps.push_back(step);
  }
  return steps;
}

void InputQueue::note_hold(const InputEvent& e) {
  const size_t k = size_t(e.key);
  // A release counts the repeats of the hold since the last frame: the
  // frame that takes it sees the key up, and they would be lost.
  if (!e.down && key_down_time_[k] >= 0) {
    FrameTaps& taps = frame_taps();
    const int steps = repeat_steps(repeats_counted_[k], made_time(e) - key_down_time_[k]);
    taps.repeats[k] = uint16_t(std::min(int(taps.repeats[k]) + steps, 0xFFFF));
  }
  key_down_time_[k] = e.down ? made_time(e) : -1.0;
  repeats_counted_[k] = 0;
}

void InputQueue::after_new_frame(double now) {
  ImGuiIO& io = ImGui::GetIO();
  FrameTaps& taps = frame_taps();
  if (!this_frame(taps)) return;
  // A release made already but left for the next frame ends its hold there.
  std::bitset<kKeyCount> let_go;
  std::array<double, kKeyCount> let_go_at;
  for (const InputEvent& e : pending_)
    if (e.kind == InputKind::Key && !e.down && e.key >= 0 && e.key < kKeyCount && !let_go.test(size_t(e.key))) {
      let_go.set(size_t(e.key));
      let_go_at[size_t(e.key)] = made_time(e);
    }
  for (int k = 0; k < kKeyCount; ++k) {
    if (io.KeysDown[k] && key_down_time_[k] >= 0) {
      // The frame of the press keeps its zero: that is what makes it a press.
      const double until = let_go.test(size_t(k)) ? std::min(let_go_at[size_t(k)], now) : now;
      const double held = std::max(until - key_down_time_[k], 0.0);
      if (io.KeysDownDuration[k] > 0) io.KeysDownDuration[k] = std::max(float(held), FLT_MIN);
      // The repeats since the last frame, or since the press: a press read
      // a slow frame after it was made has repeated meanwhile.
      const int steps = repeat_steps(repeats_counted_[k], held);
      taps.repeats[k] = uint16_t(std::min(int(taps.repeats[k]) + steps, 0xFFFF));
      repeats_counted_[k] = std::max(repeats_counted_[k], held);
    }
    taps.down_time[k] = io.KeysDownDuration[k];
  }
  taps.timed = true;
}

int key_repeats(int key) {
  const ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= kKeyCount) return 0;
  const float t = io.KeysDownDuration[key];
  // The repeats by the queue's clock, until a reader took them (`take_chord`
  // changes the key's down time to say so); in a frame the queue did not
  // time, by the toolkit's.
  const FrameTaps& taps = frame_taps();
  const bool timed = this_frame(taps) && taps.timed;
  if (timed && t == taps.down_time[key]) return taps.repeats[key];
  if (!timed && io.KeysDown[key] && t > io.KeyRepeatDelay)
    return std::max(0, ImGui::GetKeyPressedAmount(key, io.KeyRepeatDelay, io.KeyRepeatRate));
  return 0;
}

int key_presses(int key, bool repeat) {
  const ImGuiIO& io = ImGui::GetIO();
  if (key < 0 || key >= kKeyCount) return 0;
  const int repeats = repeat ? key_repeats(key) : 0;
  // A key let go in this frame still acts for the repeats of its hold.
  if (!io.KeysDown[key]) return repeats;
  return (io.KeysDownDuration[key] == 0.0f ? 1 + taps_again(key) : 0) + repeats;
}

bool typed_in_order() {
  const FrameTaps& taps = frame_taps();
  return this_frame(taps) && taps.in_order;
}

const std::vector<TypedStep>& typed_steps() {
  static const std::vector<TypedStep> none;
  const FrameTaps& taps = frame_taps();
  return this_frame(taps) && taps.in_order ? taps.steps : none;
}

namespace {

// The toolkit's text edit numbers its keys so (its own source defines
// them, not its headers): moves, erasing, and Shift to select.
namespace edit_key {
constexpr int kLeft = 0x200000, kRight = 0x200001, kUp = 0x200002, kDown = 0x200003, kDelete = 0x200008,
              kBackspace = 0x200009, kWordLeft = 0x20000C, kWordRight = 0x20000D, kShift = 0x400000;
}

// The field's editing keys and what each does in it, with Shift and Ctrl
// held or not.
struct HeldEdit {
  ImGuiKey key;
  int edit;  // 0: the field does nothing with it
};

std::array<HeldEdit, 6> held_edits(const ImGuiInputTextState& state, bool shift_held, bool word) {
  const bool multi = (state.Flags & ImGuiInputTextFlags_Multiline) != 0;
  const bool editable = (state.Flags & ImGuiInputTextFlags_ReadOnly) == 0;
  const int shift = shift_held ? edit_key::kShift : 0;
  return {{
      {ImGuiKey_LeftArrow, (word ? edit_key::kWordLeft : edit_key::kLeft) | shift},
      {ImGuiKey_RightArrow, (word ? edit_key::kWordRight : edit_key::kRight) | shift},
      {ImGuiKey_UpArrow, multi && !word ? edit_key::kUp | shift : 0},
      {ImGuiKey_DownArrow, multi && !word ? edit_key::kDown | shift : 0},
      {ImGuiKey_Delete, editable ? edit_key::kDelete | shift : 0},
      {ImGuiKey_Backspace, editable ? edit_key::kBackspace | shift : 0},
  }};
}

// The toolkit's text field that has the keyboard, if one has it.
ImGuiInputTextState* field_with_keyboard() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId ? &g.InputTextState : nullptr;
}

}  // namespace

void repeat_keys_in_text_edit() {
  ImGuiInputTextState* state = field_with_keyboard();
  const ImGuiIO& io = ImGui::GetIO();
  if (!state || io.KeyAlt || io.KeySuper) return;
  const bool word = io.KeyCtrl;
  // The field acts on the first of them that is pressed, and so do these.
  // A key let go in this frame, which the field no longer sees, acts for
  // the repeats of its hold here alone.
  for (const HeldEdit& h : held_edits(*state, io.KeyShift, word)) {
    const int k = ImGui::GetKeyIndex(h.key);
    const int presses = h.edit ? key_presses(k) : 0;
    if (presses == 0) continue;
    const bool field_acts = ImGui::IsKeyPressed(k, true);
    for (int i = field_acts ? 1 : 0; i < presses; ++i) {
      // Ctrl+Backspace erases the word before the caret.
      if (h.key == ImGuiKey_Backspace && word && !state->HasSelection())
        state->OnKeyPressed(edit_key::kWordLeft | edit_key::kShift);
      state->OnKeyPressed(h.edit);
    }
    if (field_acts) return;
  }
}

CountedKeys text_edit_counted_keys() {
  CountedKeys counted;
  const ImGuiInputTextState* state = field_with_keyboard();
  if (!state) return counted;
  for (const bool word : {false, true})
    for (const HeldEdit& h : held_edits(*state, false, word))
      if (h.edit) (word ? counted.with_ctrl : counted.plain).set(ImGui::GetKeyIndex(h.key));
  return counted;
}

}  // namespace hv::ui
