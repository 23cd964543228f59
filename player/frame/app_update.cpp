#include "player/frame/app_update.h"

#include <imgui.h>

#include "player/app/account_flow.h"
#include "player/app/launcher_update.h"
#include "player/frame/launcher_frame.h"
#include "player/frame/launcher_visuals.h"
#include "player/frame/notice_toasts.h"
#include "player/hearth/launcher_palette.h"
#include "player/pages/navigation.h"
#include "player/pages/resize_grips.h"
#include "player/pages/sign_in_gate.h"
#include "player/pages/top_bar.h"
#include "ui/kit/kit.h"

namespace hv::player {

namespace {

namespace la = launcher_action;

// One panel of the window: no frame, margin or fill of its own, so the
// background shows through; it never comes in front of a dialog.
template <class Body>
void panel(const char* id, ImVec2 min, ImVec2 max, Body&& body) {
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize({std::max(max.x - min.x, 0.0f), std::max(max.y - min.y, 0.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::PopStyleVar(2);
  body();
  ImGui::End();
}

ImGuiID profile_flag() { return ui::ui_flag_id(kProfilePressedFlag); }

}  // namespace

Rgba launcher_background(bool dark, bool signed_in) {
  if (dark) return {9, 16, 25, 255};
  return signed_in ? Rgba{255, 255, 255, 255} : Rgba{244, 247, 250, 255};
}

void update_launcher(LauncherApp& app, const FrameClock& clock) {
  if (!app.style_installed) {
    app.style_installed = true;
    ui::install_ui_style(app.dark ? ui::dark_theme() : ui::light_theme());
    if (app.show_engine_tab) start_toolchain_check(app);
  } else if (ui::theme_is_dark(ui::ui_theme()) != app.dark) {
    // The theme chosen on the Me page: the kit's fields and lists follow.
    ui::install_ui_style(app.dark ? ui::dark_theme() : ui::light_theme());
  }
  ui::set_ui_flag(profile_flag(), false);
  store_dark_flag(app.dark);
  apply_launcher_palette(app.dark);
  const bool dark = is_dark_theme();

  const ImVec2 size = ImGui::GetIO().DisplaySize;
  const bool signed_in = app.session.has_value();
  ImGui::GetBackgroundDrawList()->AddRectFilled({0, 0}, size, paint_colour(launcher_background(dark, signed_in)));
  const LayoutClass layout = layout_class(size.x);
  app.top_bar.engine_tab = app.show_engine_tab;
  app.top_bar.signed_in = signed_in;

  poll_background_tasks(app, clock);

  panel("##launcher-top-bar", {0, 0}, {size.x, kTopBarHeight},
        [&] { top_bar(signed_in, dark, app.top_bar, {{0, 0}, {size.x, kTopBarHeight}}); });
  ImVec2 central_min{0, kTopBarHeight}, central_max = size;
  std::vector<ui::Rect> keep_clear;
  if (signed_in) {
    switch (layout) {
      case LayoutClass::Wide:
        panel("##launcher-nav", {0, kTopBarHeight}, {kSideBarWidth, size.y}, [&] { nav_sidebar(app, dark); });
        central_min.x = kSideBarWidth;
        break;
      case LayoutClass::Medium:
        panel("##launcher-nav", {0, kTopBarHeight}, {kRailWidth, size.y}, [&] { nav_rail(app, dark); });
        central_min.x = kRailWidth;
        break;
      case LayoutClass::Narrow:
        panel("##launcher-nav", {0, size.y - kBottomBarHeight}, size, [&] { nav_bottom_bar(app, dark); });
        central_max.y = size.y - kBottomBarHeight;
        break;
    }
    panel("##launcher-central", central_min, central_max, [&] { keep_clear = launcher_frame(app, layout, dark); });
  } else {
    std::vector<AccountRequest> requests;
    bool settled = true;
    panel("##launcher-central", central_min, central_max, [&] {
      settled = sign_in_gate(dark, app.account, requests, signing_in(app.account), {central_min, central_max});
    });
    // However slowly frames come, the card is shown where a click will find it.
    if (!settled && clock.repaint_after) clock.repaint_after(0);
    queue_account_requests(app, requests);
  }
  resize_grips({{0, 0}, size});

  if (ui::ui_flag(profile_flag(), false))
    app.actions.push_back(app.session ? LauncherAction{la::ShowAccount{}} : LauncherAction{la::ShowSignIn{}});
  run_queued_actions(app);
  finish_notices(app, clock);
  draw_notice_toasts(app.toasts, dark, keep_clear);
}

}  // namespace hv::player
