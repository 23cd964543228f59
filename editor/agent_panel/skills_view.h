#pragma once
// The Skills view in place of the conversation: every skill, built-in ones
// marked, the user's with edit and delete (after one confirmation), the
// add and edit form, the agent host's error and the folder button. It only
// appends actions; the form's texts are edited in place.

#include <optional>
#include <string>
#include <vector>

#include "editor/agent_panel/panel_action.h"
#include "editor/chat/agent_host.h"
#include "ui/theme/theme.h"

namespace hv::editor {

struct SkillForm {
  std::string name, description, body;
  bool editing = false;  // an existing skill: the name is fixed
};

// What the view shows while it is open.
struct SkillsState {
  std::vector<Skill> skills;
  std::optional<SkillForm> form;
  std::optional<std::string> status;  // the agent host's error of the last save or delete
};

// "Skills", "Add Skill" or "Edit Skill".
std::string_view skills_title(const SkillsState& state);
// Name, description and body each have a character other than white space.
bool skill_form_complete(const SkillForm& form);

// The skill whose deletion waits for confirmation, kept in the UI memory.
std::optional<std::string> skill_delete_pending();
void set_skill_delete_pending(std::optional<std::string> name);

void draw_skills_view(const ui::Theme& theme, SkillsState& state, PanelActions& actions, float width,
                      float height);

}  // namespace hv::editor
