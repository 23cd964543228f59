#include "shell/ui_root/ui_context.h"

#include <imgui.h>

#include "render/ui/imgui_adapter.h"
#include "ui/kit/kit.h"

namespace hv::shell {

ui::Theme start_theme(project::UiTheme appearance) {
  return appearance == project::UiTheme::Light ? ui::light_theme() : ui::dark_theme();
}

ImGuiContext* create_ui_context(const ui::Theme& theme) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::SetCurrentContext(context);
  // The UI keeps no layout file of its own.
  ImGui::GetIO().IniFilename = nullptr;
  ImGui::GetIO().LogFilename = nullptr;
  // Keys move the focus between widgets, but only a widget that takes
  // typing or is held keeps them from the game: a focused panel does not.
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavNoCaptureKeyboard;
  // A number field pressed and let go without moving takes typing, as a
  // person expects of a field; a drag still changes its value.
  ImGui::GetIO().ConfigDragClickToInputText = true;
  render::declare_imgui_renderer(ImGui::GetIO());
  ui::install_ui_style(theme);
  return context;
}

ImGuiContext* create_secondary_ui_context() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* context = create_ui_context(ui::dark_theme());
  ui::set_animation_time(0);
  if (previous) ImGui::SetCurrentContext(previous);
  return context;
}

void destroy_ui_context(ImGuiContext* context) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  ui::release_ui_style();
  ImGui::DestroyContext(context);
  if (previous && previous != context) ImGui::SetCurrentContext(previous);
}

}  // namespace hv::shell
