/*
 * Works in two halves of one frame: the keys are taken before the views read theirs, and the
 * window is drawn after the views with those keys handed back in. The prompt in the editor state
 * decides whether the dialog stands, and the popup is opened and closed to follow it. An answer
 * changes no state here; it leaves as one Leave action in the queue.
 */
#include "editor/layout/leave_dialog.h"

#include <imgui.h>

#include "editor/actions/leave.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/values/ui_keys.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr const char* kDialog = "##halvern-leave-dialog";
constexpr float kWidth = 420;

// A button that records where it was drawn under its label.
bool dialog_button(std::string label, ui::ButtonKind kind, bool enabled) {
  const ui::Response r = ui::text_button({.label = label, .height = 26, .kind = kind, .enabled = enabled});
  note_spot(label, {r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y});
  // The caller sees no click from a disabled button, whatever the kit reports.
  return r.clicked && enabled;
}

// Call it only while the prompt stands, inside the open popup: it dereferences the one and may
// close the other.
void dialog_body(EditorState& s, ActionQueue& actions, LeaveKeys keys) {
  const ui::Theme theme = ui::ui_theme();
  const LeavePrompt& prompt = *s.leave_prompt;
  caption("Save changes before closing?", 15, theme.text);
  note_spot("Save changes before closing?");
  ImGui::Dummy({1, 4});
  caption("Unsaved:", 12, theme.muted);
  for (const std::string& what : unsaved_work(s)) caption(what, 13, theme.text);
  if (prompt.saving) {
    ImGui::Dummy({1, 4});
    caption("Saving...", 12, theme.muted);
  }
  if (!prompt.failures.empty()) {
    ImGui::Dummy({1, 4});
    caption("Not closed: not everything could be saved.", 12, theme.danger);
    note_spot("Not closed");
    for (const std::string& why : prompt.failures) caption(why, 12, theme.danger);
  }
  ImGui::Dummy({1, 12});
  // The three choices share one answer, so a frame queues at most one action. The last one tested
  // wins: with Return and Escape in the same frame the choice ends as Cancel.
  action::Leave answer;
  bool answered = false;
  // While a save runs, neither the button nor Return can start a second one; Cancel stays open to
  // the user.
  if (dialog_button("Save All", ui::ButtonKind::Primary, !prompt.saving) || (keys.save && !prompt.saving)) {
    answer.choice = action::LeaveChoice::SaveAll;
    if (s.project_settings) answer.game_json = game_json_text(*s.project_settings);
    answered = true;
  }
  ImGui::SameLine(0, 8);
  if (dialog_button("Don't Save", ui::ButtonKind::Secondary, !prompt.saving)) {
    answer.choice = action::LeaveChoice::DontSave;
    answered = true;
  }
  ImGui::SameLine(0, 8);
  if (dialog_button("Cancel", ui::ButtonKind::Quiet, true) || keys.cancel) {
    answer.choice = action::LeaveChoice::Cancel;
    answered = true;
    // Gone in this frame, so that it does not hold the next frame's click.
    ImGui::CloseCurrentPopup();
  }
  if (answered) actions.push_back(std::move(answer));
}

}  // namespace

bool leave_dialog_shown() { return ui::window_shown(kDialog); }

LeaveKeys take_leave_dialog_keys(const EditorState& s) {
  if (!s.leave_prompt) return {};
  // Both keys must be read before take_all_keys, which leaves nothing for a later reader.
  LeaveKeys keys{.save = take_key(engine::keys::kEnter, {}), .cancel = take_key(engine::keys::kEscape, {})};
  take_all_keys();
  return keys;
}

void draw_leave_dialog(EditorState& s, ActionQueue& actions, LeaveKeys keys) {
  // The next window's place and size would go to whatever window is next.
  if (!s.leave_prompt && !ImGui::IsPopupOpen(kDialog)) return;
  // Save All and Don't Save leave the popup open, so it is opened here only when the prompt stands
  // without one.
  if (s.leave_prompt && !ImGui::IsPopupOpen(kDialog)) ImGui::OpenPopup(kDialog);
  const ui::Theme theme = ui::ui_theme();
  const ScreenRect& w = s.window_rect;
  // The pivot of one half puts the window's middle on the given point: in an area from 0,0 to
  // 1280,720 that is 640,360, however tall the list of failures makes it.
  ImGui::SetNextWindowPos({(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSize({kWidth, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {16, 16});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 4});
  ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::col32(theme.surface));
  ImGui::PushStyleColor(ImGuiCol_Border, ui::col32(theme.border));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::BeginPopupModal(kDialog, nullptr, kFlags)) {
    // The prompt can go while the popup is still open; this pass then just closes it.
    if (s.leave_prompt)
      dialog_body(s, actions, keys);
    else
      ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(4);
}

}  // namespace hv::editor
