#pragma once
// The Agent tab's frame of actions applied to the chat and the editor, in
// list order, with the plan opened once after the list and the agent
// settings saved when one of the setting actions changed them.

#include "editor/agent_panel/panel_action.h"

namespace hv::editor {

struct EditorState;
struct AgentPrefs;

// What applying the list did besides the chat's own changes.
struct TabOutcome {
  bool opened_plan = false;
  bool saved_prefs = false;
};

TabOutcome apply_tab_actions(EditorState& editor, ChatSession& chat, const PanelActions& actions,
                             const PanelContext& context);

// The agent settings as the session holds them: a model id still waiting
// for the list stands in for the listed one.
AgentPrefs agent_prefs_of(const ChatSession& chat);

// One of the actions a subagent's page queues, on that subagent's session.
void apply_subagent_action(EditorState& editor, ChatSession& chat, const PanelAction& action);

}  // namespace hv::editor
