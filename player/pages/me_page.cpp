/*
 * Lays out the Me tab in two columns and turns its button clicks into account requests. The
 * session slot decides what is drawn: when it is empty the cards offer sign-in and mention Prisms,
 * otherwise the user's details and a sign-out button appear. The cards only append to the requests
 * and never change the session, so what they show changes once the caller passes a different slot.
 */
#include "player/pages/me_page.h"

#include <imgui.h>

#include "platform/text/white_space.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

}  // namespace

void avatar_placeholder(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response r = ui::interact(ui::position_id("me-avatar"), {72, 72}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 c = r.rect.centre();
  painter->AddCircleFilled(c, 36, paint_colour(p.control_fill), 48);
  painter->AddCircle(c, 36, paint_colour(p.outline), 48, 1);
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(0xF0D3),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 32), paint_colour(p.ink_muted));
}

void sign_in_panel(bool dark, const project::SessionSlot& session, std::vector<AccountRequest>& requests) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark), kCardItemSpacing);
  avatar_placeholder(dark);
  add_space(12);
  if (!session) {
    text_line("Not signed in", 18, 2, p.ink);
    add_space(6);
    text_line("An Halvern account is required to play. Use the sign-in window to create an account or continue with "
         "Google.",
         13, 0, p.ink_muted);
    add_space(14);
    if (themed_button(dark, {.label = "Sign in", .height = 40, .variant = ButtonVariant::Primary}).clicked)
      requests.push_back(AccountRequest::ShowSignIn);
    // Everything below reads through the session, so the signed-out case has to leave here.
    return;
  }
  const project::User& user = session->user;
  if (!user.display_name.empty()) text_line(user.display_name, 18, 2, p.ink);
  if (!user.handle.empty()) text_line("@" + user.handle, 13, 0, p.ink_muted);
  // A bio of nothing but white space gets neither a line nor the gap above it.
  if (!trim_white_space(user.bio).empty()) {
    add_space(6);
    text_line(user.bio, 13, 0, p.ink_muted);
  }
  add_space(12);
  if (themed_button(dark, {.icon = ui::icon_glyph(0xE9BA), .label = "Sign out", .height = 32}).clicked)
    requests.push_back(AccountRequest::SignOut);
}

void prisms_card(bool dark, const project::SessionSlot& session) {
  // Returns before the frame is opened, so a signed-in user sees no empty card.
  if (session) return;
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark), kCardItemSpacing);
  text_line("Prisms", 14, 2, p.ink);
  add_space(6);
  text_line("Prisms need an account", 13, 0, p.ink_muted);
}

void me_tab_page(float left_width, bool dark, const project::SessionSlot& session,
                 std::vector<AccountRequest>& requests, const SettingsInputs& settings) {
  const float row = ImGui::GetContentRegionAvail().x;
  Column left(left_width);
  sign_in_panel(dark, session, requests);
  add_space(12);
  prisms_card(dark, session);
  // The same 20 is subtracted from the right column's width below; change both together.
  left.next(20);
  // A row of 900 with a left column of 340 leaves 540. A row of 500 with 280 would leave 200, so
  // the column takes 240 and runs past the row.
  Column right(std::max(row - left_width - 20, 240.0f));
  settings_panel(dark, settings);
}

}  // namespace hv::player
