#pragma once
// What the Workshop's drawing files share: the Theme colours by role, the
// key chord rule, fixed panels and the code font's metrics. Included only
// by code/view's sources.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "ui/input/input_queue.h"
#include "ui/kit/kit.h"
#include "ui/kit/response.h"
#include "ui/theme/theme.h"

namespace hv::code::view_detail {

// SDL's scancodes, which the toolkit's key array is indexed by.
namespace key {
inline constexpr int kEnter = 40, kEscape = 41, kBackspace = 42, kTab = 43, kSpace = 44, kSlash = 56, kF3 = 60,
                     kHome = 74, kPageUp = 75, kDelete = 76, kEnd = 77, kPageDown = 78, kRight = 79, kLeft = 80,
                     kDown = 81, kUp = 82, kPadEnter = 88;
constexpr int letter(char c) { return 4 + (c - 'A'); }
}  // namespace key

struct Chord {
  int key = 0;
  bool ctrl = false, shift = false, alt = false;
};

// The presses of the chord's key in this frame (its press and, with
// `repeat`, each repeat while held: `ui::key_presses`) with every modifier
// it names held and Ctrl held exactly when it names Ctrl; taken from the
// frame's input when it matches. 0 when it does not.
inline int take_chord(Chord c, bool repeat = true) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl != c.ctrl || (c.shift && !io.KeyShift) || (c.alt && !io.KeyAlt)) return 0;
  const int presses = ui::key_presses(c.key, repeat);
  if (presses == 0) return 0;
  // Not 0, which reads as pressed, and below the repeat delay.
  io.KeysDownDuration[c.key] = 1e-4f;
  return presses;
}

// The same with every modifier exactly as named.
inline int take_exact(Chord c, bool repeat = true) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyShift != c.shift || io.KeyAlt != c.alt) return 0;
  return take_chord(c, repeat);
}

inline ImU32 col(ui::Rgba c, float opacity = 1) { return ui::col32(c, opacity); }

struct Metrics {
  ui::KitFont font;
  float char_width = 7;
  float row_height = 17;
};
inline Metrics code_metrics() {
  Metrics m;
  m.font = ui::kit_font(ui::FontFamily::Monospace, 13);
  if (m.font.font) {
    m.char_width = m.font.font->CalcTextSizeA(m.font.size, 1e9f, 0, "0").x;
    m.row_height = std::round(m.font.size * 1.3f);
  }
  return m;
}

// A row of the given height at the cursor: its rectangle, the cursor moved below.
inline ui::Rect take_row(float height) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::Dummy({width, height});
  return {at, {at.x + width, at.y + height}};
}

// A panel that comes in (the problems list by its keys, the debugger's strip
// when the game stops) takes no focus: focusing it would end a seam's drag
// or a field's typing held at that moment.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoFocusOnAppearing;

// A fixed panel of exactly the rectangle: fill, an optional 1-point border,
// margins top and bottom; `inside` draws in it.
inline void fixed_panel(const char* id, const ui::Rect& r, ui::Rgba fill, std::optional<ui::Rgba> stroke, float margin,
                        const std::function<void()>& inside) {
  ImGui::SetNextWindowPos(r.min);
  ImGui::SetNextWindowSize({std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, margin});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, stroke ? 1.0f : 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, col(fill));
  ImGui::PushStyleColor(ImGuiCol_Border, col(stroke.value_or(fill)));
  if (ImGui::Begin(id, nullptr, kPanelFlags)) {
    if (inside) inside();
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(5);
}

}  // namespace hv::code::view_detail
