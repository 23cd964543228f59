/*
 * Draws the new-project window: templates on the left, name and location on the right, and the
 * buttons below. The dialog struct holds the choices between frames, and the form writes the
 * template and name straight into it. The buttons only report: "Create and open" fills the pending
 * request and "Cancel" sets the close flag. The caller acts on both and supplies the message shown
 * when something went wrong.
 */
#include "player/pages/new_project_dialog.h"

#include <imgui.h>

#include <utility>

#include "platform/text/utf8.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "player/pages/project_texts.h"
#include "ui/kit/kit.h"

namespace hv::player {

namespace {

void new_project_form(bool dark, NewProjectDialog& dialog) {
  const LauncherPalette& p = launcher_palette(dark);
  Column templates(220);
  text_label(styled_text("Template", 12, 1, p.ink_muted));
  for (const ProjectTemplate& t : kProjectTemplates) {
    // The text after "##" is not shown but is part of the ImGui ID, so two templates with the same
    // title would still be separate items.
    const std::string label = std::string(t.title) + "##template-" + std::string(t.id);
    if (ImGui::Selectable(label.c_str(), dialog.template_id == t.id)) dialog.template_id = std::string(t.id);
    text_label(styled_text(t.description, 12, 0, p.ink_dim));
    add_space(6);
  }
  templates.next(16);
  // Kept at 1 or more, so a very narrow window never produces a zero or negative width.
  Column fields(std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  caption_label(dark, "Project name");
  const ui::Theme theme = ui::ui_theme();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // The box goes under the text: a channel below the field's.
  painter->ChannelsSplit(2);
  // The field is drawn first, into the upper channel, because the box's border depends on the
  // field's state, known only afterwards.
  painter->ChannelsSetCurrent(1);
  FramelessEdit edit{.scope = "new-project",
                     .label = "##new-project-name",
                     .hint = "My world",
                     .family = ui::FontFamily::Proportional,
                     .size = 13,
                     .ink = p.ink,
                     .hint_ink = theme.faint,
                     .width = width - 16,
                     .height = 24};
  ImGui::SetCursorScreenPos({at.x + 8, at.y});
  // The window opens ready for the name to be typed.
  if (std::exchange(dialog.focus_name, false)) ImGui::SetKeyboardFocusHere();
  frameless_text_edit(dialog.name, edit);
  // Both queries refer to the last item submitted, so they must directly follow the edit.
  const bool focused = ImGui::IsItemActive();
  const bool hovered = ImGui::IsItemHovered();
  painter->ChannelsSetCurrent(0);
  const ImVec2 max{at.x + width, at.y + 24};
  painter->AddRectFilled(at, max, paint_colour(theme.field_bg), 3);
  painter->AddRect(at, max, paint_colour(focused ? theme.faint : hovered ? theme.border_strong : theme.border), 3,
                   0, 1);
  // Puts the channels back in order, the box first and then the text. Every split needs its merge
  // before other code splits the same draw list.
  painter->ChannelsMerge();
  add_space(8);
  caption_label(dark, "Location");
  // The converted text is for display only; the request is built from the path itself, so a name
  // that isn't valid UTF-8 is not altered by it.
  text_label(styled_text(lossy_utf8(dialog.location.native()), 12.5f, 0, p.ink_muted));
}

void new_project_buttons(bool dark, NewProjectDialog& dialog, std::optional<ProjectRequest>& pending, bool& close) {
  // The 36 is room around the label. These widths must agree with what themed_button draws, or the
  // row won't end at the right edge.
  const float create_w = layout_semibold("Create and open", 14) + 36;
  const float cancel_w = layout_semibold("Cancel", 14) + 36;
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // With a right edge of 500 and widths of 160 and 90, the row starts at 500 - 160 - 8 - 90 = 242.
  // When the window is too narrow it starts at the cursor instead of to its left.
  ImGui::SetCursorPosX(std::max(right - create_w - 8 - cancel_w, ImGui::GetCursorPosX()));
  // Drawn left to right, "Cancel" first, so "Create and open" ends the row.
  const bool cancel = themed_button(dark, {.label = "Cancel", .height = 40}).clicked;
  ImGui::SameLine(0, 8);
  if (themed_button(dark, {.label = "Create and open", .height = 40, .variant = ButtonVariant::Primary}).clicked) {
    const std::string folder_name = project_folder_name(dialog.name);
    // A name that yields no folder name makes the click do nothing, and the window stays open.
    if (!folder_name.empty()) {
      // The window closes once the launcher has made the project; a create
      // that fails leaves it open with the name and the reason.
      pending = project_request::CreateProject{free_project_folder(dialog.location, folder_name),
                                               dialog.template_id.empty() ? "blank" : dialog.template_id};
    }
  }
  if (cancel) close = true;
}

}  // namespace

void new_project_dialog(bool dark, NewProjectDialog& dialog, std::optional<ProjectRequest>& pending, bool& close) {
  new_project_form(dark, dialog);
  add_space(8);
  text_label(styled_text("Private until published", 12, 1, launcher_palette(dark).ink_dim));
  // The gap belongs to the message, so the window has no empty space while there is none.
  if (!dialog.message.empty()) {
    add_space(4);
    text_label(styled_text(dialog.message, 12, 0, launcher_palette(dark).alert));
  }
  add_space(12);
  new_project_buttons(dark, dialog, pending, close);
}

}  // namespace hv::player
