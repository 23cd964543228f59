/*
 * Draws one of two bodies under a shared title row and error line: the form while one is open,
 * otherwise the scrolling list of skills. Saving, deleting and opening are appended as actions,
 * while the form's texts are edited directly in the caller's state. The name awaiting delete
 * confirmation belongs to neither: it lives in the UI memory, is read once before the list is
 * drawn, passed through the rows and written back after them if a row changed it.
 */
#include "editor/agent_panel/skills_view.h"

#include <imgui_internal.h>

#include <algorithm>

#include "editor/agent_panel/panel_draw.h"
#include "editor/agent_panel/view_pieces.h"
#include "platform/text/white_space.h"
#include "ui/widgets/badges_and_rows.h"
#include "ui/widgets/text_field.h"

namespace hv::editor {

namespace {

// Both the reader and the writer of the pending name take their key from here; with different keys
// a confirmation would never be found again.
ImGuiID pending_key() { return ImHashStr("skill-delete-pending", 0, ImHashStr("halvern-agent-panel")); }

bool has_text(std::string_view text) { return !trim_white_space(text).empty(); }

void field_label(const ui::Theme& theme, std::string_view text, float width) {
  {
    PanelRow row(width, 16, 0);
    row.label(text, medium_font(12), theme.muted);
  }
  add_space(4);
}

// A built-in skill gets a badge and no buttons. Any other row shows edit and delete icons, or
// Cancel and Delete while its name is the pending one. There is a single pending name, so pressing
// the delete icon on a second skill moves the confirmation there and the first row returns to its
// icons.
void skill_row(const ui::Theme& theme, const Skill& skill, std::optional<std::string>& pending, bool& pending_changed,
               PanelActions& actions, float width) {
  PanelRow row(width, 30, 8);
  if (!skill.built_in) {
    PanelRow& right = row;
    if (pending == skill.name) {
      if (row_button(right, view_button("Cancel"), true).clicked) {
        pending.reset();
        pending_changed = true;
      }
      if (row_button(right, view_button("Delete"), true).clicked) {
        // The delete action is appended only here, on the second click; the icon below merely
        // records the name.
        actions.push_back(PanelAction::with_text(PanelTag::DeleteSkill, skill.name));
        pending.reset();
        pending_changed = true;
      }
    } else {
      if (row_icon_button(right, 0xE92E, 30, "Delete Skill", true).clicked) {
        pending = skill.name;
        pending_changed = true;
      }
      if (row_icon_button(right, 0xF097, 30, "Edit Skill", true).clicked)
        actions.push_back(PanelAction::with_text(PanelTag::EditSkill, skill.name));
    }
  }
  // The buttons are placed first, so the room left is what the name may use. A built-in row also
  // keeps 70 back for its 56-wide badge: with 300 left the name gets 230. The name's limit never
  // drops under 40.
  row.one_line(skill.name, medium_font(13), theme.text, std::max(40.0f, row.room() - (skill.built_in ? 70 : 0)));
  if (skill.built_in) {
    ImGui::SetCursorScreenPos(row.take_left({56, 18}));
    ui::text_badge("Built In", ui::BadgeTone::Dim);
  }
}

void skill_form(const ui::Theme& theme, SkillForm& form, PanelActions& actions, float width, float bottom) {
  field_label(theme, "Name", width);
  if (form.editing) {
    PanelRow row(width, 18, 0);
    row.one_line(form.name, body_font(12), theme.text);
  } else {
    ui::text_field(form.name, {.hint = "boss-fights", .id_text = "halvern-agent-skill-name", .rows = 1});
  }
  add_space(12);
  field_label(theme, "Description", width);
  ui::text_field(form.description,
                 {.hint = "Use when a game has boss fights", .id_text = "halvern-agent-skill-description", .rows = 1});
  add_space(12);
  field_label(theme, "Body", width);
  // The body takes the height left above `bottom` less 48 for the gap and the button row, and at
  // least 120: with 400 left it is 352 high.
  const float available = bottom - ImGui::GetCursorScreenPos().y;
  ImGui::BeginChild("halvern-agent-skill-body", {width, std::max(120.0f, available - 48)}, false);
  ui::text_field(form.body, {.hint = "# Boss fights", .id_text = "halvern-agent-skill-body-field", .rows = 14});
  ImGui::EndChild();
  add_space(12);
  PanelRow row(width, 26, 8);
  // Completeness is tested after the fields have been drawn, so it already counts what was typed
  // this frame.
  if (row_button(row, view_button("Save Skill", 0, 26, skill_form_complete(form), ui::ButtonKind::Primary)).clicked)
    actions.push_back(PanelAction::plain(PanelTag::SaveSkill));
  if (row_button(row, view_button("Cancel", 0, 26)).clicked)
    actions.push_back(PanelAction::plain(PanelTag::CancelSkillEdit));
}

}  // namespace

std::string_view skills_title(const SkillsState& state) {
  if (!state.form) return "Skills";
  return state.form->editing ? "Edit Skill" : "Add Skill";
}

bool skill_form_complete(const SkillForm& form) {
  return has_text(form.name) && has_text(form.description) && has_text(form.body);
}

// Returns a copy; a missing entry and a stored empty optional both mean that nothing is pending.
std::optional<std::string> skill_delete_pending() {
  const std::optional<std::string>* kept = ui::kit_memory<std::optional<std::string>>(pending_key());
  return kept ? *kept : std::nullopt;
}

void set_skill_delete_pending(std::optional<std::string> name) { ui::set_kit_memory(pending_key(), std::move(name)); }

void draw_skills_view(const ui::Theme& theme, SkillsState& state, PanelActions& actions, float width, float height) {
  // Taken before anything is drawn: the form's bottom edge and the list's height are both measured
  // from it.
  const float top = ImGui::GetCursorScreenPos().y;
  {
    PanelRow row(width, 30, 8);
    if (row_icon_button(row, 0xE5C4, 30, "Back to the Conversation").clicked)
      actions.push_back(PanelAction::plain(PanelTag::CloseSkills));
    row.label(skills_title(state), semibold_font(14), theme.text);
  }
  add_space(12);
  if (state.status) {
    error_line(theme, *state.status, width);
    add_space(8);
  }
  if (state.form) {
    skill_form(theme, *state.form, actions, width, top + height);
    return;
  }
  {
    PanelRow row(width, 22, 8);
    // The same tag as a row's edit icon, but with no skill name attached, since there is no
    // existing skill to load.
    if (row_button(row, view_button("Add Skill", 0xE145)).clicked)
      actions.push_back(PanelAction::plain(PanelTag::EditSkill));
    if (row_button(row, view_button("Open Folder", 0xE2C8)).clicked)
      actions.push_back(PanelAction::plain(PanelTag::OpenSkillsFolder));
  }
  add_space(12);
  std::optional<std::string> pending = skill_delete_pending();
  bool pending_changed = false;
  // The list gets what the rows above left over: 80 used of 600 leaves 520, and never less than
  // 40.
  const float list_height = std::max(40.0f, height - (ImGui::GetCursorScreenPos().y - top));
  ImGui::BeginChildEx("halvern-agent-skills", ImHashStr("skills-list", 0, ImHashStr("halvern-agent-panel")),
                      {width, list_height}, false, ImGuiWindowFlags_None);
  // The scrollbar's width is always set aside, so the rows keep their width when the bar appears
  // or goes.
  const float inner = width - ImGui::GetStyle().ScrollbarSize;
  for (const Skill& skill : state.skills) {
    // The rows' buttons share captions, so the skill's name keeps their ids apart; this relies on
    // names being unique in the list.
    ImGui::PushID(skill.name.c_str());
    skill_row(theme, skill, pending, pending_changed, actions, inner);
    text_block(plain_layout(skill.description, body_font(12), theme.muted, inner));
    add_space(12);
    ImGui::PopID();
  }
  ImGui::EndChild();
  // Written after the loop, and only on a change, so an idle frame leaves the UI memory alone.
  if (pending_changed) set_skill_delete_pending(std::move(pending));
}

}  // namespace hv::editor
