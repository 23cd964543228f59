/*
 * Runs the rename, description and delete windows, each from an optional record in the list that
 * holds its folder, its text and its last error. A function here may be called only while its
 * record is set, and clearing the record is what ends the window. Saving writes one key of the
 * project's file; on failure the message goes into the record and shows from the next frame, with
 * the typed text kept.
 */
#include "player/pages/project_dialogs.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <system_error>

#include "platform/text/white_space.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"

namespace hv::player {

namespace fs = std::filesystem;

namespace {

Rgba danger(bool dark) { return dark ? Rgba{255, 107, 107, 255} : Rgba{194, 58, 58, 255}; }

void error_line(bool dark, const std::string& error) {
  if (!error.empty()) text_label(styled_text(error, 12, 0, danger(dark)));
}

// "Save" or "Delete" and "Cancel" side by side; which was clicked.
struct TwoButtons {
  bool confirm = false, cancel = false;
};
TwoButtons two_buttons(bool dark, const char* confirm) {
  TwoButtons b;
  b.confirm = themed_button(dark, {.label = confirm, .height = 32, .variant = ButtonVariant::Primary}).clicked;
  ImGui::SameLine();
  b.cancel = themed_button(dark, {.label = "Cancel", .height = 32, .variant = ButtonVariant::Quiet}).clicked;
  return b;
}

// The mark goes first, so that the scan does not find the list marked as read.
void rescan(ProjectList& list, const LauncherPrefs& prefs) {
  list.scanned = false;
  scan_projects(list, prefs);
}

// An item without height that keeps the window's content at least this wide, however short the
// widgets are.
void min_width(float width) { ImGui::Dummy({width, 0}); }

}  // namespace

void rename_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs) {
  // A reference into the record, so what is typed lasts between frames. It dangles once the record
  // is reset, which is why a successful save returns straight away.
  RenameDialog& d = *list.rename;
  min_width(320);
  // The window opens ready for typing.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(300);
  ImGui::InputTextWithHint("##rename-name", "Project name", &d.name);
  error_line(dark, d.error);
  const TwoButtons b = two_buttons(dark, "Save");
  if (b.confirm) {
    // The trimmed copy is what gets checked and written; the field keeps the text as typed.
    const std::string name(trim_white_space(d.name));
    if (name.empty()) {
      d.error = "Name cannot be empty.";
    } else if (Status written = write_project_toml(d.path, "name", name); !written) {
      d.error = written.error().message;
    } else {
      list.rename.reset();
      rescan(list, prefs);
      return;
    }
  }
  if (b.cancel) list.rename.reset();
}

// With a window padding of 8 this comes to 376.
float description_window_width() { return 360 + 2 * ImGui::GetStyle().WindowPadding.x; }

void description_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs) {
  DescriptionDialog& d = *list.describe;
  const float line = ImGui::GetTextLineHeight();
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  // Four lines high, and 340 wide unless the window leaves less.
  ImGui::InputTextMultiline("##project-description", &d.description,
                            {std::min(340.0f, ImGui::GetContentRegionAvail().x),
                             line * 4 + ImGui::GetStyle().FramePadding.y * 2});
  if (d.description.empty()) {
    // The toolkit's multi-line field has no hint of its own.
    const ImVec2 at = ImGui::GetItemRectMin();
    // Text in the field starts inside the frame padding, so the hint is moved by the same amount.
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    ImGui::GetWindowDrawList()->AddText({at.x + pad.x, at.y + pad.y}, ImGui::GetColorU32(ImGuiCol_TextDisabled),
                                        "What is this project?");
  }
  error_line(dark, d.error);
  const TwoButtons b = two_buttons(dark, "Save");
  if (b.confirm) {
    // Empty text is accepted here, unlike for a name, so a description can be cleared.
    const std::string text(trim_white_space(d.description));
    if (Status written = write_project_toml(d.path, "description", text); !written) {
      d.error = written.error().message;
    } else {
      list.describe.reset();
      rescan(list, prefs);
      return;
    }
  }
  if (b.cancel) list.describe.reset();
}

void delete_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs, const ProjectRemoval& removal) {
  // A copy, so the path stays valid through the removal and the rescan. New errors must therefore
  // go to `list.remove`, not to `d`.
  const DeleteDialog d = *list.remove;
  min_width(320);
  text_label(styled_text("Delete \"" + d.name + "\"? This removes the folder on this PC and cannot be undone.", 13, 0,
                         launcher_palette(dark).ink));
  if (!d.error.empty()) {
    add_space(4);
    error_line(dark, d.error);
  }
  add_space(12);
  const TwoButtons b = two_buttons(dark, "Delete");
  if (b.confirm && removal.editors.running(d.path)) {
    list.remove->error = "Close the editor on this project before deleting it.";
  } else if (b.confirm) {
    // The list shows what the disk holds afterwards, whatever happened.
    const Status removed = removal.remove(d.path);
    rescan(list, prefs);
    if (removed)
      list.remove.reset();
    else
      list.remove->error = removed.error().message;
    return;
  }
  if (b.cancel) list.remove.reset();
}

}  // namespace hv::player
