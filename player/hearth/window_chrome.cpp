#include "player/hearth/window_chrome.h"

#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

ImGuiID control_id() { return ui::ui_flag_id("hearth window control"); }

}  // namespace

void set_window_control(WindowControl* control) { ui::set_kit_memory<WindowControl*>(control_id(), control); }

WindowControl* window_control() {
  WindowControl** kept = ui::kit_memory<WindowControl*>(control_id());
  return kept ? *kept : nullptr;
}

float window_chrome_buttons(bool dark, const ui::Rect& bar) {
  const LauncherPalette& p = launcher_palette(dark);
  WindowControl* control = window_control();
  const bool maximized = control && control->maximized;
  struct Button {
    const char* label;
    char32_t glyph;
    float size;
    Rgba hover;
  };
  const Button buttons[] = {
      {"Close", 0xE5CD, 14, p.close_red},
      {maximized ? "Restore" : "Maximize", maximized ? 0xE3E0u : 0xE3C6u, 14, p.control_hover},
      {"Minimize", 0xE15B, 16, p.control_hover},
  };
  const float r = bar.max.x;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (int i = 0; i < 3; ++i) {
    const Button& b = buttons[i];
    const ui::Rect rect{{r - 46.0f * (i + 1), bar.min.y}, {r - 46.0f * i, bar.max.y}};
    ImGui::PushID("hearth-win");
    const ImGuiID id = ImGui::GetID(b.label);
    ImGui::PopID();
    const ui::Response response = ui::interact_at(id, rect, {.click = true});
    // The pointer keeps its shape over the window's own buttons.
    if (response.hovered) ui::record_sense(id, {.click = false});
    if (response.hovered) painter->AddRectFilled(rect.min, rect.max, paint_colour(b.hover));
    const ImVec2 c = rect.centre();
    ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(b.glyph),
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, b.size),
                     response.hovered ? IM_COL32_WHITE : paint_colour(p.ink_muted));
    if (!response.clicked || !control) continue;
    if (i == 0) control->close = true;
    if (i == 1) control->set_maximized = !maximized;
    if (i == 2) control->minimize = true;
  }
  return r - 138;
}

}  // namespace hv::player
