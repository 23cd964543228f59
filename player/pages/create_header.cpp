#include "player/pages/create_header.h"

#include <imgui.h>

#include "player/hearth/launcher_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "project/session/platform_base.h"
#include "ui/mark/mark_painter.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

void create_emblem(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response r = ui::interact(ui::position_id("create-emblem"), {96.8f, 44}, {});
  // Hundreds of shapes that never move: one texture.
  if (r.visible)
    paint_still(ImGui::GetWindowDrawList(), r.rect, dark ? "create-emblem-dark" : "create-emblem-light",
                [&](ImDrawList* painter, const ui::Rect& rect) {
                  ui::paint_animated_mark(painter, rect, dark ? ui::MarkStyle::Grey : ui::MarkStyle::GreyOnLight,
                                          p.card_fill, ui::MarkMotion::Still, 0, 1);
                });
  ImGui::SameLine(0, 8);
  ImGui::BeginGroup();
  text_label(styled_text("Halvern Engine", 15, 2, p.ink));
  ImGui::EndGroup();
}

namespace {

// The next button of a row beside the last, or below the row when it would
// run past the area's right edge (a narrow launcher).
void beside_if_it_fits(const ButtonSpec& next) {
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + button_width(next) <= right) ImGui::SameLine();
}

}  // namespace

void create_actions(bool dark, ProjectList& list, NewProjectDialog& dialog, const LauncherPrefs& prefs,
                    std::optional<ProjectRequest>& pending) {
  namespace pr = project_request;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {10, ImGui::GetStyle().ItemSpacing.y});
  if (themed_button(dark, {.icon = ui::icon_glyph(0xE89E), .label = "Open editor", .height = 40,
                           .variant = ButtonVariant::Primary})
          .clicked) {
    if (list.projects.empty())
      pending = pr::OpenEditor{};
    else
      pending = pr::OpenProject{list.projects.front().path};
  }
  const ButtonSpec new_project{.icon = ui::icon_glyph(0xE145), .label = "New project", .height = 40};
  beside_if_it_fits(new_project);
  if (themed_button(dark, new_project).clicked) dialog.reset(prefs);
  const ButtonSpec docs{.icon = ui::icon_glyph(0xE873), .label = "Docs", .height = 40};
  beside_if_it_fits(docs);
  if (themed_button(dark, docs).clicked) open_docs_page();
  const ButtonSpec refresh{.icon = ui::icon_glyph(0xE5D5), .label = "Refresh", .height = 28,
                           .variant = ButtonVariant::Quiet};
  beside_if_it_fits(refresh);
  if (themed_button(dark, refresh).clicked) {
    list.scanned = false;
    scan_projects(list, prefs);
  }
  ImGui::PopStyleVar();
}

ui::Rect docs_row(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::AlignTextToFramePadding();
  ImGui::BeginGroup();
  text_label(styled_text("Luau docs", 14, 2, p.ink));
  ImGui::EndGroup();
  ImGui::SameLine();
  const float width = layout_semibold("Open", button_metrics(32).font_size) + button_metrics(32).padding;
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - width;
  ImGui::SetCursorPosX(std::max(right, ImGui::GetCursorPosX()));
  const ui::Response open = themed_button(dark, {.label = "Open", .height = 32});
  if (open.clicked) open_docs_page();
  return open.rect;
}

void open_docs_page() { open_web_page(docs_page_address(project::platform_base_url_from_env())); }

}  // namespace hv::player
