#include "player/frame/engine_cards.h"

#include <imgui.h>

#include "platform/text/utf8.h"
#include "player/frame/dialog_window.h"
#include "player/frame/launcher_texts.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/shelf_header.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

constexpr std::string_view kLauncherVersion = "0.1.0";

void line(std::string_view text, float size, std::uint8_t weight, Rgba colour) {
  text_label(styled_text(text, size, weight, colour));
}

}  // namespace

void engine_welcome_card(bool dark, const ProjectList& list, const project::SessionSlot& session, const LauncherPrefs&,
                         std::vector<LauncherAction>&) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({24, 20, 24, 20}, card_look(dark));
  // The brand row and the row of actions above and below come with the
  // Create page's own pieces.
  add_space(10);
  line(welcome_title(session), 28, 2, p.ink);
  line(welcome_subtitle(list), 14.5f, 0, p.ink_muted);
  add_space(14);
  add_space(10);
  line("Halvern Rire " + std::string(kLauncherVersion), 12.5f, 1, p.ink_dim);
}

void engine_panel(bool dark, const LauncherPrefs& prefs, const ProjectList& list, bool editor_beside) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark));
  line("Engine", 14, 2, p.ink);
  add_space(8);
  if (editor_beside)
    line("Editor bundled with Halvern Rire", 13, 0, p.ink_muted);
  else
    line("Editor not found beside this install", 13, 0, p.alert);
  add_space(10);
  const std::filesystem::path folder = default_projects_dir(prefs);
  line("Projects folder", 12, 1, p.ink_dim);
  line(lossy_utf8(folder.native()), 12, 0, p.ink_muted);
  add_space(6);
  if (themed_button(dark, {.icon = ui::icon_glyph(0xE2C7), .label = "Show in Explorer", .height = 32}).clicked)
    show_folder(folder);
  if (!list.projects.empty() && list.folder_bytes) {
    add_space(8);
    line(projects_size_line(list.projects.size(), *list.folder_bytes), 12, 0, p.ink_dim);
  }
}

void projects_section(bool dark, ProjectList& list, const LauncherPrefs&, std::vector<LauncherAction>&, int) {
  shelf_header(dark, "Your projects", std::to_string(list.projects.size()) + " on this PC", "");
  add_space(8);
  // The grid of project cards (3, 2 or 1 a row by the width class) in
  // this scroll area is the Create page's.
  ImGui::BeginChild("launcher-project-grid", {0, 0}, false);
  ImGui::EndChild();

  // The dialogs' bodies are the Create page's; the windows are shown while
  // their records are present and close only from their bodies.
  if (list.rename) show_dialog_window({.title = "Rename project"}, nullptr, [] {});
  if (list.describe) show_dialog_window({.title = "Project description"}, nullptr, [] {});
  if (list.remove) show_dialog_window({.title = "Delete project?"}, nullptr, [] {});
}

void template_panel(bool dark, ProjectList&, const LauncherPrefs& prefs) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark));
  line("Start from a template", 16, 2, p.ink);
  add_space(4);
  line("Pick one, name it, and the editor opens on this PC.", 13, 0, p.ink_muted);
  add_space(14);
  // The row of template tiles is the Create page's.
  add_space(12);
  line("Save location: " + lossy_utf8(default_projects_dir(prefs).native()), 12, 0, p.ink_dim);
}

char32_t template_glyph(std::string_view template_id) {
  if (template_id == "blank") return 0xF720;
  if (template_id == "vr") return 0xF4C5;
  return 0xEFC9;
}

void icon_label(bool dark, const ui::Rect& rect, std::string_view template_id) {
  const LauncherPalette& p = launcher_palette(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(rect.min, rect.max, paint_colour(p.well_fill), 16);
  painter->AddRect(rect.min, rect.max, paint_colour(p.outline), 16, 0, 1);
  const ImVec2 c = rect.centre();
  ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(template_glyph(template_id)),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 28), paint_colour(p.ink_dim));
}

}  // namespace hv::player
