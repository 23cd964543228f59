/*
 * Writes the launcher's colours, corner radii and border widths into ImGui's live style, and keeps
 * the dark flag in the toolkit's flag store. The colours are put together in a scratch style,
 * ImGui's own dark or light set first and the palette over it, then copied across whole, so no
 * colour of the previous look survives a switch. Applying a palette does not store the flag; that
 * is a separate call.
 */
#include "player/frame/launcher_visuals.h"

#include <imgui.h>

#include "ui/kit/kit.h"

namespace hv::player {

namespace {

// Splits 0xRRGGBB into floats: 0x22C2FF becomes 34/255, 194/255 and 1.
ImVec4 rgb(unsigned int hex, float alpha = 1) {
  return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha};
}

// A premultiplied entry as the toolkit takes it (straight alpha).
ImVec4 toolkit_premultiplied(unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
  return ImGui::ColorConvertU32ToFloat4(
      ui::premultiplied_col32({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                               static_cast<std::uint8_t>(a)}));
}

// One look's colours as 0xRRGGBB, except the selection fill, which carries its own alpha and is
// already converted. Both looks fill this by position, so a moved or added field must be matched
// in both lists.
struct Palette {
  unsigned int text, window, extreme, faint, selection_stroke;
  ImVec4 selection_fill;
  unsigned int still_fill, still_border;
  unsigned int rest_fill, rest_weak;
  unsigned int hover_fill, hover_weak;
  unsigned int press_fill, press_weak;
  unsigned int open_fill;
};

}  // namespace

void apply_launcher_palette(bool dark) {
  ImGuiStyle style;
  if (dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  const Palette p =
      dark ? Palette{0xEEF5FC, 0x091019, 0x0D1521, 0x111B29, 0x22C2FF, toolkit_premultiplied(0x05, 0x1B, 0x24, 0x24),
                     0x111B29, 0x3C3C3C, 0x1D2C42, 0x323232, 0x25364F, 0x404040,
                     0x373737, 0x282828, 0x1B1B1B}
           : Palette{0x0F1C2B, 0xFFFFFF, 0xF4F7FA, 0xFFFFFF, 0x0878AD, toolkit_premultiplied(0x02, 0x13, 0x1A, 0x1C),
                     0xFFFFFF, 0xBEBEBE, 0xE3EAF2, 0xE6E6E6, 0xD6E0EB, 0xDCDCDC,
                     0xA5A5A5, 0xA5A5A5, 0xDCDCDC};
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = rgb(p.text);
  c[ImGuiCol_WindowBg] = rgb(p.window);
  // Alpha 0 lets a child window show what lies behind it.
  c[ImGuiCol_ChildBg] = rgb(p.window, 0);
  c[ImGuiCol_PopupBg] = rgb(p.window);
  // The three frame states share one colour, so a field's background stays the same when hovered
  // or pressed.
  c[ImGuiCol_FrameBg] = rgb(p.extreme);
  c[ImGuiCol_FrameBgHovered] = rgb(p.extreme);
  c[ImGuiCol_FrameBgActive] = rgb(p.extreme);
  c[ImGuiCol_ScrollbarBg] = rgb(p.extreme);
  c[ImGuiCol_TableRowBgAlt] = rgb(p.faint);
  c[ImGuiCol_NavHighlight] = rgb(p.selection_stroke);
  c[ImGuiCol_TextSelectedBg] = p.selection_fill;
  c[ImGuiCol_Header] = p.selection_fill;
  c[ImGuiCol_HeaderHovered] = rgb(p.hover_fill);
  c[ImGuiCol_HeaderActive] = rgb(p.press_fill);
  c[ImGuiCol_TitleBg] = rgb(p.still_fill);
  c[ImGuiCol_TitleBgActive] = rgb(p.still_fill);
  c[ImGuiCol_TitleBgCollapsed] = rgb(p.still_fill);
  c[ImGuiCol_Border] = rgb(p.still_border);
  c[ImGuiCol_Separator] = rgb(p.still_border);
  c[ImGuiCol_Button] = rgb(p.rest_fill);
  c[ImGuiCol_ButtonHovered] = rgb(p.hover_fill);
  c[ImGuiCol_ButtonActive] = rgb(p.press_fill);
  c[ImGuiCol_ScrollbarGrab] = rgb(p.rest_weak);
  c[ImGuiCol_ScrollbarGrabHovered] = rgb(p.hover_weak);
  c[ImGuiCol_ScrollbarGrabActive] = rgb(p.press_weak);
  c[ImGuiCol_SliderGrab] = rgb(p.rest_weak);
  c[ImGuiCol_SliderGrabActive] = rgb(p.press_weak);
  c[ImGuiCol_CheckMark] = rgb(p.text);
  c[ImGuiCol_MenuBarBg] = rgb(p.open_fill);

  ImGuiStyle& live = ImGui::GetStyle();
  // Just the colours are copied: assigning the whole scratch style would also reset spacing and
  // sizes set elsewhere.
  for (int i = 0; i < ImGuiCol_COUNT; ++i) live.Colors[i] = c[i];
  // Corner radii: 4 for still elements, 6 for widgets, windows and menus.
  live.ChildRounding = 4;
  live.FrameRounding = 6;
  live.GrabRounding = 6;
  live.WindowRounding = 6;
  live.PopupRounding = 6;
  live.ScrollbarRounding = 6;
  live.TabRounding = 6;
  live.WindowBorderSize = 1;
  live.ChildBorderSize = 1;
  live.PopupBorderSize = 1;
}

void store_dark_flag(bool dark) { ui::set_ui_flag(ui::ui_flag_id("launcher dark"), dark); }

// Must name the same id as store_dark_flag, or the stored value is never found.
bool is_dark_theme() { return ui::ui_flag(ui::ui_flag_id("launcher dark"), true); }

}  // namespace hv::player
