#pragma once
// The frame's Dear ImGui pass, fed by its SDL2 backend (pointer, keys,
// text), with the window's rules on top: typed text only when it is typed
// (no Ctrl, nothing unprintable) and pasted text with CR LF made LF. Its
// context carries the kit's theme and fonts; the UI root draws into the
// pass and its output goes to the UI renderer.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "render/ui/ui_output.h"

struct SDL_Window;
union SDL_Event;
struct ImGuiContext;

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

class ImguiPass {
 public:
  ImguiPass(SDL_Window* window, UiContextStart start);
  ~ImguiPass();
  ImguiPass(const ImguiPass&) = delete;
  ImguiPass& operator=(const ImguiPass&) = delete;

  // Gives the event to the UI after the window's rules.
  void feed(const SDL_Event& event);

  // Whether the UI takes the pointer or the keyboard (from the last pass).
  bool wants_pointer() const;
  bool wants_keyboard() const;
  // Whether a text field takes typing (from the last pass).
  bool wants_text() const;
  // The pointer in points, when the UI knows one.
  bool pointer(float& x, float& y) const;

  // Runs one pass with `body` drawing into it and gives its output; the
  // font atlas travels with the first one.
  render::UiOutput& run(const std::function<void()>& body);

 private:
  SDL_Window* window_;
  ImGuiContext* context_ = nullptr;
  render::UiOutput output_;
  std::optional<render::ImageDelta> font_;  // until the first pass sends it
  // The pointer's back and forward buttons pressed since the last pass: the
  // toolkit's backend reads only the first three buttons.
  bool extra_pressed_[2] = {false, false};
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
