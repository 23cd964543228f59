#include "ui/input/sdl_input.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/text/utf8.h"
#include "ui/input/event_times.h"

namespace hv::ui {

namespace {

uint8_t mods_from_sdl(Uint16 mod) {
  uint8_t m = 0;
  if (mod & KMOD_CTRL) m |= kModCtrl;
  if (mod & KMOD_SHIFT) m |= kModShift;
  if (mod & KMOD_ALT) m |= kModAlt;
  if (mod & KMOD_GUI) m |= kModSuper;
  return m;
}

bool is_modifier_key(SDL_Scancode s) { return s >= SDL_SCANCODE_LCTRL && s <= SDL_SCANCODE_RGUI; }

// Keys whose press is a command whatever the modifiers: editing and moving
// keys, Escape and the function keys.
bool is_named_key(SDL_Scancode s) {
  switch (s) {
    case SDL_SCANCODE_RETURN: case SDL_SCANCODE_ESCAPE: case SDL_SCANCODE_BACKSPACE: case SDL_SCANCODE_TAB:
    case SDL_SCANCODE_DELETE: case SDL_SCANCODE_INSERT: case SDL_SCANCODE_HOME: case SDL_SCANCODE_END:
    case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_LEFT:
    case SDL_SCANCODE_DOWN: case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_ENTER:
      return true;
    default:
      return (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) || (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24);
  }
}

// SDL's buttons as the toolkit's: left, right, middle, back, forward.
int ui_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

double seconds(Uint32 ms) { return double(ms) / 1000.0; }

const char* sdl_clipboard(void* window) {
  static std::string kept;
  kept = clipboard_text(static_cast<SDL_Window*>(window));
  return kept.c_str();
}

void set_sdl_clipboard(void*, const char* text) { SDL_SetClipboardText(text ? text : ""); }

}  // namespace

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

std::optional<InputEvent> ui_input_from_sdl(const SDL_Event& event, uint8_t mods) {
  InputEvent e;
  e.time = seconds(event.common.timestamp);
  switch (event.type) {
    case SDL_MOUSEMOTION:
      e.kind = InputKind::PointerMoved;
      e.x = float(event.motion.x);
      e.y = float(event.motion.y);
      e.dx = float(event.motion.xrel);
      e.dy = float(event.motion.yrel);
      e.made = motion_event_made(event.motion);
      return e;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      e.kind = InputKind::Button;
      e.x = float(event.button.x);
      e.y = float(event.button.y);
      e.raw_button = event.button.button;
      e.button = ui_button(event.button.button);
      e.down = event.type == SDL_MOUSEBUTTONDOWN;
      e.made = button_event_made(event.button);
      e.mods = mods;
      return e;
    case SDL_MOUSEWHEEL: {
      const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      e.kind = InputKind::Wheel;
      e.wheel_x = event.wheel.preciseX * flip;
      e.wheel_y = event.wheel.preciseY * flip;
      e.made = wheel_event_made(event.wheel);
      e.mods = mods;
      return e;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) return std::nullopt;
      const SDL_Scancode s = event.key.keysym.scancode;
      e.kind = InputKind::Key;
      e.key = int(s);
      e.down = event.type == SDL_KEYDOWN;
      e.made = key_event_made(event.key);
      e.mods = mods_from_sdl(event.key.keysym.mod);
      e.command = e.down && (is_named_key(s) || ((e.mods & (kModCtrl | kModAlt | kModSuper)) && !is_modifier_key(s)));
      e.types = !is_named_key(s) && (!is_modifier_key(s) || s == SDL_SCANCODE_LSHIFT || s == SDL_SCANCODE_RSHIFT);
      return e;
    }
    case SDL_TEXTINPUT:
      if (!text_is_typed(event.text.text, (mods & (kModCtrl | kModSuper)) != 0)) return std::nullopt;
      e.kind = InputKind::Text;
      e.text = event.text.text;
      return e;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_LEAVE: e.kind = InputKind::PointerGone; return e;
        case SDL_WINDOWEVENT_FOCUS_GAINED: e.kind = InputKind::Focus; e.down = true; return e;
        case SDL_WINDOWEVENT_FOCUS_LOST: e.kind = InputKind::Focus; e.down = false; return e;
        default: return std::nullopt;
      }
    default: return std::nullopt;
  }
}

double ui_input_now() { return seconds(SDL_GetTicks()); }

SdlUiPlatform::SdlUiPlatform(SDL_Window* window) : window_(window) {
  // How long a key was held, however slowly the frames read it.
  stamp_key_events_with_their_times();
  place_buttons_by_the_server(window);
  ImGuiIO& io = ImGui::GetIO();
  io.BackendPlatformName = "halvern-sdl";
  // The toolkit's key indices are SDL's scancodes, as its own backend had them.
  const std::pair<ImGuiKey, SDL_Scancode> keys[] = {
      {ImGuiKey_Tab, SDL_SCANCODE_TAB}, {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
      {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
      {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN}, {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
      {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
      {ImGuiKey_End, SDL_SCANCODE_END}, {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
      {ImGuiKey_Delete, SDL_SCANCODE_DELETE}, {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
      {ImGuiKey_Space, SDL_SCANCODE_SPACE}, {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
      {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE}, {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
      {ImGuiKey_A, SDL_SCANCODE_A}, {ImGuiKey_C, SDL_SCANCODE_C}, {ImGuiKey_V, SDL_SCANCODE_V},
      {ImGuiKey_X, SDL_SCANCODE_X}, {ImGuiKey_Y, SDL_SCANCODE_Y}, {ImGuiKey_Z, SDL_SCANCODE_Z},
  };
  for (const auto& [key, scancode] : keys) io.KeyMap[key] = scancode;
  // A held key repeats after half a second, 25 times a second, as desktops
  // do by default: a key held across a few slow frames counts once.
  io.KeyRepeatDelay = 0.5f;
  io.KeyRepeatRate = 0.04f;
  io.GetClipboardTextFn = sdl_clipboard;
  io.SetClipboardTextFn = set_sdl_clipboard;
  io.ClipboardUserData = window;
  // A click that focuses the window is a click too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

SdlUiPlatform::~SdlUiPlatform() {
  forget_window_buttons(window_);
  if (ImGui::GetCurrentContext()) ImGui::GetIO().BackendPlatformName = nullptr;
}

void SdlUiPlatform::feed(const SDL_Event& event) {
  // The modifiers as of this event: SDL's own state is already past every
  // event waiting in its queue.
  if ((event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.windowID == SDL_GetWindowID(window_))
    mods_ = mods_from_sdl(event.key.keysym.mod);
  if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) mods_ = 0;
  const Uint32 id = SDL_GetWindowID(window_);
  switch (event.type) {
    case SDL_MOUSEMOTION: if (event.motion.windowID != id) return; break;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: if (event.button.windowID != id) return; break;
    case SDL_MOUSEWHEEL: if (event.wheel.windowID != id) return; break;
    case SDL_KEYDOWN: case SDL_KEYUP: if (event.key.windowID != id) return; break;
    case SDL_TEXTINPUT: if (event.text.windowID != id) return; break;
    case SDL_WINDOWEVENT: if (event.window.windowID != id) return; break;
    default: break;
  }
  if (std::optional<InputEvent> e = ui_input_from_sdl(event, mods_)) {
    e->x /= zoom_;
    e->y /= zoom_;
    queue_.push(std::move(*e));
  }
}

std::vector<InputEvent> SdlUiPlatform::new_frame(bool typing, bool held) {
  ImGuiIO& io = ImGui::GetIO();
  int w = 0, h = 0, pixels_w = 0, pixels_h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pixels_w, &pixels_h);
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_VULKAN) SDL_Vulkan_GetDrawableSize(window_, &pixels_w, &pixels_h);
  if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) w = h = 0;
  io.DisplaySize = ImVec2(zoomed_points(w, zoom_), zoomed_points(h, zoom_));
  if (w > 0 && h > 0)
    io.DisplayFramebufferScale = ImVec2(float(pixels_w) * zoom_ / float(w), float(pixels_h) * zoom_ / float(h));
  const double now = std::max(ui_input_now(), last_frame_ + 1e-4);
  io.DeltaTime = last_frame_ > 0 ? float(now - last_frame_) : 1.0f / 60.0f;
  last_frame_ = now;
  queue_.set_typing(typing);
  queue_.set_typing_held(held);
  std::vector<InputEvent> taken = queue_.take_frame();
  input_age_ = now - queue_.made_at(now);
  const std::optional<double> pressed = queue_.last_press_time(0);
  primary_press_age_ = pressed ? std::optional(std::max(0.0, now - *pressed)) : std::nullopt;
  ImGui::NewFrame();
  queue_.after_new_frame(now);
  repeat_keys_in_text_edit();
  // A drag that leaves the window keeps its pointer: the window layer holds
  // it from the press to the release itself. The toolkit's buttons are no
  // guide to that: they change a frame or more after the hand did, and a
  // hold taken then, after a flick let go outside the window, leaves the
  // window layer believing the pointer is still inside where it left, so
  // that the move back in is dropped.
  return taken;
}

float zoomed_points(int window_points, float zoom) {
  const float points = float(window_points) / zoom;
  // A hair over a whole number is the division's, not the window's.
  return zoom == 1 ? points : std::ceil(points - 1e-3f);
}

void slow_frame_pause(double frame_start) {
  const char* v = std::getenv("HALVERN_TEST_FRAME_MS");
  const double floor_s = v ? std::max(0.0, std::atof(v) / 1000.0) : 0.0;
  if (floor_s <= 0) return;
  const double left = frame_start + floor_s - ui_input_now();
  if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

}  // namespace hv::ui
