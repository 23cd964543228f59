/*
 * Draws the game.json form with its save, revert and export buttons, and picks which inspector tab
 * the right dock shows. The rows write straight into the form held in the editor state; once they
 * have run, the form is checked for changes, and that decides which buttons are live. Saving and
 * exporting only queue actions, while Revert restores the form on the spot. Saving needs an edited
 * form and exporting an unedited one, so the two are never live in the same frame.
 */
#include <imgui.h>

#include <cmath>

#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "platform/os/pickers.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

void form_sections(EditorState& s, GameSettingsForm& f) {
  // The lists are copied first: a row's change must not move what the others read.
  const ProjectLists lists = f.lists;
  SectionSet& closed = s.collapsed_sections;
  section(closed, "Game", [&] {
    text_row("Title", f.text("title"), "Title", "halvern-editor-project-title");
    std::string& scene = f.text("scene");
    choice_row("First Scene", "halvern-editor-project-scene", scene,
               choice_options("scenes/main.json (default)", lists.scenes, scene));
    std::string& script = f.text("script");
    choice_row("Script", "halvern-editor-project-script", script,
               choice_options("scripts/game.luau (default)", lists.scripts, script));
    std::string& language = f.text("language");
    choice_row("Language", "halvern-editor-project-lang", language,
               choice_options("en (default)", lists.languages, language));
  });
  section(closed, "Window", [&] {
    number_row("Width", "Window Width", f.window_width, 1, std::pair{320.0f, 7680.0f});
    number_row("Height", "Window Height", f.window_height, 1, std::pair{320.0f, 7680.0f});
  });
  section(closed, "Saves", [&] {
    number_row("Version", "Save Version", f.save_version, 0.05f, std::pair{1.0f, 1000.0f},
               "Raise when old saves break");
    // The drag can leave a fraction, so the version is made whole again each frame the section is
    // open: 2.5 becomes 3.
    f.save_version = round_half_away(f.save_version);
  });
  // Outside the section's body, so the sizes are whole even while Window is closed: 1280.4 becomes
  // 1280 before the form is checked for changes.
  f.window_width = round_half_away(f.window_width);
  f.window_height = round_half_away(f.window_height);
  section(closed, "Release", [&] {
    text_row("Version", f.text("version"), "Version", "halvern-editor-project-version");
    text_row("Company", f.text("company"), "Company", "halvern-editor-project-company");
    text_row("Copyright", f.text("copyright"), "Copyright", "halvern-editor-project-copyright");
    std::string& icon = f.text("icon");
    choice_row("Icon", "halvern-editor-project-icon", icon, choice_options("Engine Icon", lists.textures, icon));
  });
}

}  // namespace

void draw_project_tab(EditorState& s, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  // An error replaces the whole form, even if settings are held as well.
  if (s.project_settings_error) {
    caption(manifest_error_text(*s.project_settings_error), 12, t.danger);
    if (panel_button("Read Again", 1, true)) actions.push_back(action::CloseProjectSettings{});
    return;
  }
  if (!s.project_settings) return caption("Loading...", 12, t.faint);
  GameSettingsForm& f = *s.project_settings;
  form_sections(s, f);
  // Taken after the rows, so this frame's edit already counts. Revert does not refresh it: the
  // export button stays off until the next frame.
  const bool edited = project_settings_changed(f);
  const bool unsaved = s.scene_unsaved();
  if (edited && unsaved) caption("Save the scene first", 12, t.warning);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  // Nothing is queued when game_json_text gives no text.
  if (panel_button("Save game.json", 1, edited && !unsaved, {}, 0xE161))
    if (std::optional<std::string> text = game_json_text(f)) actions.push_back(action::WriteGameJson{std::move(*text)});
  ImGui::SameLine();
  if (panel_button("Revert", 1, edited)) {
    // Both arrays are read by one index, so loaded_texts must be at least as long as texts.
    for (size_t i = 0; i < f.texts.size(); ++i) f.texts[i] = f.loaded_texts[i];
    f.window_width = f.loaded_width;
    f.window_height = f.loaded_height;
    f.save_version = f.loaded_save_version;
  }
  ImGui::Dummy({0, 12});
  // While the folder picker is open the export has not started yet.
  const bool running = s.export_result != nullptr;
  const bool can_export = !running && !s.export_picker && !edited && !unsaved;
  if (panel_button(running ? "Exporting..." : "Export Game", 1, can_export, "Build a folder players can run", 0xF720))
    actions.push_back(action::ExportGame{});
  // The folder is offered only after a report that did not fail and while an output path is known.
  if (s.export_report && !s.export_report->failed && !s.export_output.empty()) {
    ImGui::SameLine();
    if (panel_button("Show Folder", 1, true)) open_in_file_manager(s.export_output);
  }
  ImGui::PopStyleVar();
  if (s.export_report) caption(s.export_report->text, 12, s.export_report->failed ? t.danger : t.muted);
}

bool inspector_awaits_record(const EditorState& s) {
  switch (s.right_dock_tab) {
    case 0: return s.has_selection && !(s.selection_snapshot && s.selection_base);
    case 1: return !(s.world_settings && s.world_settings_base);
    case 2: return !s.project_settings && !s.project_settings_error;
    default: return false;
  }
}

void draw_inspector(EditorState& s, ActionQueue& actions) {
  switch (s.right_dock_tab) {
    case 0: {
      // Without a view camera the entity tab gets a yaw and pitch of 0.
      const float yaw = s.view_camera ? s.view_camera->yaw : 0, pitch = s.view_camera ? s.view_camera->pitch : 0;
      draw_entity_tab(s, yaw, pitch, actions);
      break;
    }
    case 1: draw_world_tab(s, actions); break;
    case 2: draw_project_tab(s, actions); break;
    default: break;
  }
}

}  // namespace hv::editor
