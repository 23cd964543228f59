#include "player/frame/dialog_window.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include <string>

#include "player/frame/launcher_visuals.h"
#include "player/hearth/launcher_palette.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

void show_dialog_window(const DialogWindow& dialog, bool* open, const std::function<void()>& body) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos({display.x * 0.5f, display.y * 0.5f}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                           ImGuiWindowFlags_NoSavedSettings;
  if (dialog.width > 0) {
    // A narrow launcher window keeps the dialog whole inside it.
    ImGui::SetNextWindowSize({std::min(dialog.width, std::max(display.x - 16, 1.0f)), 0}, ImGuiCond_Always);
  } else {
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
    // As wide as its content, but never narrower than its title.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float title = ImGui::CalcTextSize(dialog.title.data(), dialog.title.data() + dialog.title.size()).x +
                        style.FramePadding.x * 2 + (open ? ImGui::GetFontSize() + style.ItemInnerSpacing.x : 0);
    ImGui::SetNextWindowSizeConstraints({title, 0}, {FLT_MAX, FLT_MAX});
  }
  // A large title draws itself over an empty one of its height.
  const std::string label = dialog.large_title ? "###" + std::string(dialog.title) : std::string(dialog.title);
  if (dialog.large_title) ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {12, 8});
  const bool shown = ImGui::Begin(label.c_str(), open, flags);
  if (dialog.large_title) {
    ImGui::PopStyleVar();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect bar = window->TitleBarRect();
    window->DrawList->PushClipRect(bar.Min, bar.Max, false);
    ui::aligned_text(window->DrawList, bar.Min.x + 12, (bar.Min.y + bar.Max.y) * 0.5f, ui::Align::Left, dialog.title,
                     ui::kit_font(ui::FontFamily::FiraSemibold, 18),
                     paint_colour(launcher_palette(is_dark_theme()).ink));
    window->DrawList->PopClipRect();
  }
  if (shown) body();
  ImGui::End();
}

}  // namespace hv::player
