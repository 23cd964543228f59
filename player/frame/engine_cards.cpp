#include "player/frame/engine_cards.h"

#include <imgui.h>

#include <algorithm>

#include "platform/text/utf8.h"
#include "player/frame/dialog_window.h"
#include "player/frame/launcher_texts.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/shelf_header.h"
#include "player/hearth/themed_button.h"
#include "player/pages/create_header.h"
#include "player/pages/project_dialogs.h"
#include "player/pages/project_texts.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

constexpr std::string_view kLauncherVersion = "0.1.0";

}  // namespace

void engine_welcome_card(bool dark, ProjectList& list, NewProjectDialog& dialog, const project::SessionSlot& session,
                         const LauncherPrefs& prefs, std::optional<ProjectRequest>& pending) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({24, 20, 24, 20}, card_look(dark));
  create_emblem(dark);
  add_space(10);
  text_line(welcome_title(session), 28, 2, p.ink);
  text_line(welcome_subtitle(list), 14.5f, 0, p.ink_muted);
  add_space(14);
  create_actions(dark, list, dialog, prefs, pending);
  add_space(10);
  text_line("Halvern Rire " + std::string(kLauncherVersion), 12.5f, 1, p.ink_dim);
}

void engine_panel(bool dark, const LauncherPrefs& prefs, ProjectList& list, bool editor_beside,
                  const std::function<void()>& wake) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark));
  text_line("Engine", 14, 2, p.ink);
  add_space(8);
  if (editor_beside)
    text_line("Editor bundled with Halvern Rire", 13, 0, p.ink_muted);
  else
    text_line("Editor not found beside this install", 13, 0, p.alert);
  add_space(10);
  const std::filesystem::path folder = default_projects_dir(prefs);
  text_line("Projects folder", 12, 1, p.ink_dim);
  text_line(lossy_utf8(folder.native()), 12, 0, p.ink_muted);
  add_space(6);
  if (themed_button(dark, {.icon = ui::icon_glyph(0xE2C7), .label = "Show in Explorer", .height = 32}).clicked)
    show_folder(folder);
  if (list.projects.empty()) return;
  if (const std::optional<std::uint64_t> bytes = list.folder_size.bytes(folder, wake)) {
    add_space(8);
    text_line(projects_size_line(list.projects.size(), *bytes), 12, 0, p.ink_dim);
  }
}

void projects_section(bool dark, ProjectList& list, NewProjectDialog& dialog, const LauncherPrefs& prefs,
                      std::optional<ProjectRequest>& pending, int width_class) {
  shelf_header(dark, "Your projects", std::to_string(list.projects.size()) + " on this PC", "");
  add_space(8);
  const int columns = width_class == 0 ? 3 : width_class == 1 ? 2 : 1;
  // The grid scrolls; the docs card below keeps the rest of the column:
  // the gap over it, the card (91) and the page's bottom margin, so that a
  // page that fits its area needs no scrolling of its own.
  const float below = 2 * ImGui::GetStyle().ItemSpacing.y + 12 + 91 + 12;
  ImGui::BeginChild("launcher-project-grid", {0, std::max(ImGui::GetContentRegionAvail().y - below, 200.0f)}, false);
  project_grid({.dark = dark,
                .card_width = project_card_width(ImGui::GetContentRegionAvail().x, columns),
                .list = list,
                .dialog = dialog,
                .prefs = prefs,
                .pending = pending});
  add_space(16);
  ImGui::EndChild();
}

void project_windows(bool dark, ProjectList& list, const LauncherPrefs& prefs, const ProjectRemoval& removal) {
  if (list.rename) show_dialog_window({.title = "Rename project"}, nullptr, [&] { rename_dialog(dark, list, prefs); });
  if (list.describe)
    show_dialog_window({.title = "Project description", .width = description_window_width()}, nullptr,
                       [&] { description_dialog(dark, list, prefs); });
  if (list.remove) show_dialog_window({.title = "Delete project?"}, nullptr, [&] { delete_dialog(dark, list, prefs, removal); });
}

ui::Rect docs_card(bool dark) {
  InsetFrame card({16, 16, 16, 16}, card_look(dark));
  const ui::Rect open = docs_row(dark);
  add_space(6);
  text_line("Scripting reference for Halvern Engine worlds.", 13, 0, launcher_palette(dark).ink_muted);
  return open;
}

void template_panel(bool dark, NewProjectDialog& dialog, const LauncherPrefs& prefs) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame card({16, 16, 16, 16}, card_look(dark));
  text_line("Start from a template", 16, 2, p.ink);
  add_space(4);
  text_line("Pick one, name it, and the editor opens on this PC.", 13, 0, p.ink_muted);
  add_space(14);
  template_cards(dark, dialog, prefs);
  add_space(12);
  text_line("Save location: " + lossy_utf8(default_projects_dir(prefs).native()), 12, 0, p.ink_dim);
}

}  // namespace hv::player
