/*
 * Lays out one account input as a single 40 high box and paints frame, eye and prefix by hand from
 * its rectangle. The text editor is then placed inside by moving the window's cursor, which is put
 * back afterwards so the layout sees only the box.
 */
#include "player/pages/me/account_field.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

bool account_text_field(bool dark, std::string& text, const AccountField& field) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response box = ui::interact(ui::position_id("auth-box"), {field.width, 40}, {});
  const ui::Rect& r = box.rect;
  const std::string editor_label = "##" + std::string(field.id_text);
  // Scope and label must equal those given to frameless_text_edit below, or the focus border would
  // never match the editor.
  const bool focused = ImGui::GetActiveID() == frameless_edit_id("auth-field", editor_label);

  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.min, r.max, paint_colour(dark ? Rgba{13, 21, 33, 255} : Rgba{255, 255, 255, 255}), 6);
  // An error wins over focus, so a wrong field stays red while it is being corrected.
  if (field.error) {
    const Rgba red = dark ? Rgba{255, 107, 107, 255} : Rgba{194, 58, 58, 255};
    painter->AddRect({r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f}, paint_colour(red), 6, 0, 2);
  } else if (focused) {
    const Rgba blue = dark ? Rgba{34, 194, 255, 255} : Rgba{8, 120, 173, 255};
    painter->AddRect({r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f}, paint_colour(blue), 6, 0, 2);
  } else {
    const Rgba grey = dark ? Rgba{80, 94, 107, 107} : Rgba{5, 20, 40, 128};
    painter->AddRect(r.min, r.max, paint_colour(grey), 6, 0, 1);
  }

  const float cy = r.centre().y;
  bool eye_clicked = false;
  float right = r.max.x - 12;
  if (field.password) {
    const ImVec2 c{r.max.x - 20, cy};
    ImGui::PushID("auth-eye");
    // Hashed by range, since a string_view need not end in a zero.
    const ImGuiID eye = ImGui::GetID(field.id_text.data(), field.id_text.data() + field.id_text.size());
    ImGui::PopID();
    // The eye answers while busy: the password can still be read or hidden.
    eye_clicked = ui::interact_at(eye, {{c.x - 16, c.y - 16}, {c.x + 16, c.y + 16}}, {.click = true}).clicked;
    ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(field.shown ? 0xE8F5 : 0xE8F4),
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16), paint_colour(p.ink_dim));
    // The text stops 4 before the eye's click area. In a box 360 wide it runs from 12 to 320,
    // against 348 without the eye.
    right = c.x - 16 - 4;
  }
  float left = r.min.x + 12;
  if (field.id_text == "auth-handle") {
    ui::aligned_text(painter, r.min.x + 12, cy, ui::Align::Left, "@", ui::kit_font(ui::FontFamily::Proportional, 14),
                     paint_colour(p.ink_dim));
    left = r.min.x + 28;
  }

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 after = window->DC.CursorPos;
  const float prev_line = window->DC.PrevLineSize.y;
  // 4 above, an editor of 32 and 4 below fill the 40 of the box.
  window->DC.CursorPos = {left, r.min.y + 4};
  // Covers only the editor; the eye was handled before it.
  ImGui::BeginDisabled(field.busy);
  frameless_text_edit(text, {.scope = "auth-field",
                             .label = editor_label,
                             .hint = std::string(field.hint),
                             .ink = p.ink,
                             .hint_ink = p.ink_dim,
                             .width = right - left,
                             .height = 40 - 8,
                             .masked = field.password && !field.shown});
  ImGui::EndDisabled();
  // The box is the item of the layout; the editor inside it is not.
  window->DC.CursorPos = after;
  // SameLine takes its line height from this value, so it too must be that of the box.
  window->DC.PrevLineSize.y = prev_line;
  return eye_clicked;
}

}  // namespace hv::player
