#pragma once
// The frame's Dear ImGui pass, fed by its SDL2 backend (pointer, keys,
// text), with the window's rules on top: typed text only when it is typed
// (no Ctrl, nothing unprintable) and pasted text with CR LF made LF. Its
// context carries the kit's theme and fonts; the UI root draws into the
// pass and its output goes to the UI renderer.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/ui/ui_output.h"
#include "ui/input/input_queue.h"

struct SDL_Window;
union SDL_Event;
struct ImGuiContext;

namespace hv::ui {
class SdlUiPlatform;
struct WindowDrag;
enum class WindowDragKind : uint8_t;
}

namespace hv::shell {

// The pass's context with the kit's theme and fonts, and its font atlas as
// the first pass sends it: all of the pass that needs no window, which
// start-up makes on a worker while the window and its GPU are made. Owns
// the context until a pass takes it.
class UiContextStart {
 public:
  // The launcher's appearance picks the theme. The new context becomes
  // the process's current one (the toolkit has one for all threads), so
  // nothing else may use the toolkit while it is made.
  static UiContextStart make();
  UiContextStart(UiContextStart&& other) noexcept;
  UiContextStart& operator=(UiContextStart&&) = delete;
  UiContextStart(const UiContextStart&) = delete;
  ~UiContextStart();

 private:
  friend class ImguiPass;
  UiContextStart() = default;
  ImGuiContext* context_ = nullptr;
  render::ImageDelta font_;
};

// What the UI held as a pass began, with the input the pass took, for the
// window's own handling of that input: a press is the UI's when it lands on
// a panel of the frame that was seen, which the toolkit has just worked out.
struct PassInput {
  std::vector<ui::InputEvent> events;
  // Seconds since the person made the input the pass took: at a few frames
  // a second, the frames a burst lands over.
  double input_age = 0;
  // Seconds since the last press of the primary button was made; none before any.
  std::optional<double> primary_press_age;
  bool wants_pointer = false;   // the pointer is over a UI area
  bool wants_keyboard = false;  // a UI widget has the keyboard
  bool wants_text = false;      // a text field takes typing
  bool popup_open = false;      // a popup or menu is open: a press anywhere is its
  // One was open as the pass began: the toolkit's new frame closes it on
  // Escape, and that Escape is then spent.
  bool popup_was_open = false;
};

class ImguiPass {
 public:
  ImguiPass(SDL_Window* window, UiContextStart start);
  ~ImguiPass();
  ImguiPass(const ImguiPass&) = delete;
  ImguiPass& operator=(const ImguiPass&) = delete;

  // Queues the event's UI input for the passes to come.
  void feed(const SDL_Event& event);
  // Input waits for the passes to come.
  bool input_waiting() const;
  // The device motion that waits ahead of the first waiting press or
  // release (and key), taken out of the queue, each pointer event's with
  // where it left the pointer (ui::InputQueue).
  std::vector<ui::PointerStep> take_pointer_steps_before_button();

  // The pointer in points, when the UI knows one (as of the last pass).
  bool pointer(float& x, float& y) const;
  // A drag of the window from where the last press of the primary button was made.
  ui::WindowDrag drag_from_press(ui::WindowDragKind kind) const;

  // The UI's zoom: everything it draws grows by it, text baked again so
  // that it stays sharp; its points are the window's over the zoom. Between
  // passes; 1 until set.
  void set_zoom(float zoom);
  float zoom() const;

  // Whether the arrows, Home, End, Space and Enter may move the toolkit's
  // keyboard focus between widgets and press the one it is on, from the
  // next pass on (true until set). Where those keys go to the world, they
  // must not do both.
  void set_keyboard_navigation(bool on) { keyboard_navigation_ = on; }
  // Whether the keys are the world's, from the next pass on, and whether
  // only until the right button's release
  // (ui::InputQueue::set_keys_to_world; false until set).
  void set_keys_to_world(bool world, bool until_right_release = false) {
    keys_to_world_ = world;
    until_right_release_ = until_right_release;
  }
  // The key whose press hands the keys over, from the next pass on
  // (ui::InputQueue::set_handover_key; none until set).
  void set_handover_key(int key) { handover_key_ = key; }
  // Whether presses wait for what the last clicks did to be drawn, and
  // those on the toolkit's windows for what the keys did, in the next pass
  // (ui::InputQueue::set_presses_held; false until set).
  void set_presses_held(bool held, bool on_windows) {
    presses_held_ = held;
    window_presses_held_ = on_windows;
  }
  // Whether presses wait for a dialog about to show (all of them) or for
  // panels about to show their content (those over them), in the next pass
  // (ui::InputQueue::set_presses_held_for_panels; none until set).
  void set_presses_held_for_panels(bool everywhere, std::vector<ui::ClickArea> over) {
    panel_presses_held_ = everywhere;
    held_panels_ = std::move(over);
  }

  // The world took this key press of the pass's input: until its release
  // the key is the world's, and nothing of the UI types its text
  // (ui::InputQueue::keep_for_world).
  void keep_for_world(const ui::InputEvent& press);

  // Runs one pass with `body` drawing into it and gives its output; the
  // font atlas travels with the first one. The pass takes its share of the
  // queued input unless `take_input` is false (input then waits).
  render::UiOutput& run(const std::function<void(const PassInput&)>& body, bool take_input = true);

 private:
  SDL_Window* window_;
  ImGuiContext* context_ = nullptr;
  std::unique_ptr<ui::SdlUiPlatform> platform_;
  render::UiOutput output_;
  std::optional<render::ImageDelta> font_;  // until the first pass sends it
  bool keyboard_navigation_ = true;
  bool keys_to_world_ = false, until_right_release_ = false, presses_held_ = false, window_presses_held_ = false;
  bool panel_presses_held_ = false;
  int handover_key_ = -1;
  std::vector<ui::ClickArea> held_panels_;
};

// A pass of the second UI context, which draws the game's own screens into
// game-only pictures: always dark, without transitions, fed no input.
class OffscreenUiPass {
 public:
  OffscreenUiPass();
  ~OffscreenUiPass();
  OffscreenUiPass(const OffscreenUiPass&) = delete;
  OffscreenUiPass& operator=(const OffscreenUiPass&) = delete;

  // One pass over a view of `width` x `height` points at `scale` pixels a
  // point (`body` runs twice); the font atlas travels with the first one.
  render::UiOutput& run(float width, float height, float scale, const std::function<void()>& body);

 private:
  ImGuiContext* context_ = nullptr;
  render::UiOutput output_;
  bool font_sent_ = false;
};

}  // namespace hv::shell
