/*
 * Checks which theme a UI context starts with and that a second context keeps its own theme and
 * animation behaviour beside the primary one. Creating the second leaves the primary current, so
 * the test switches to it by hand before drawing.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "shell/ui_root/ui_context.h"
#include "ui/kit/kit.h"
#include "ui/widgets/value_fields.h"

namespace hv::shell {
namespace {

TEST(UiContext, StartThemeIsLightOnlyForALightAppearance) {
  EXPECT_EQ(start_theme(project::UiTheme::Light), ui::light_theme());
  EXPECT_EQ(start_theme(project::UiTheme::Dark), ui::dark_theme());
}

TEST(UiContext, TheSecondContextIsDarkAndDoesNotAnimate) {
  ImGuiContext* primary = create_ui_context(ui::light_theme());
  ImGuiContext* second = create_secondary_ui_context();
  EXPECT_EQ(ImGui::GetCurrentContext(), primary);
  EXPECT_EQ(ui::ui_theme(), ui::light_theme());

  ImGui::SetCurrentContext(second);
  EXPECT_EQ(ui::ui_theme(), ui::dark_theme());
  // ImGui's NewFrame asserts on the negative default display size.
  ImGui::GetIO().DisplaySize = {400, 300};
  for (int k = 0; k < ImGuiKey_COUNT; ++k) ImGui::GetIO().KeyMap[k] = k;
  bool on = false;
  float eased = -1;
  ImGui::NewFrame();
  // The first frame records the switch as off, so the next one sees a change; an animated context
  // would return a value short of 1 there.
  ui::animate_bool(ImGui::GetID("switch"), on);
  ImGui::Render();
  on = true;
  ImGui::NewFrame();
  eased = ui::animate_bool(ImGui::GetID("switch"), on);
  ImGui::Render();
  // The transition ends in the frame it starts.
  EXPECT_EQ(eased, 1.0f);
  destroy_ui_context(second);
  destroy_ui_context(primary);
}

}  // namespace
}  // namespace hv::shell
