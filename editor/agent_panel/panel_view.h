#pragma once
// The Agent tab's choice of view and its Escape rule, for the dock, the
// window's key rules and the views that have Escape shortcuts.

#include <optional>

#include "editor/agent_panel/composer.h"

namespace hv::editor {

struct EditorState;

// The selected entity as the composer offers it: the outliner's name and
// icon; none without a selected entity listed in the outliner.
std::optional<SelectionChip> selection_chip(const EditorState& editor);

// The editor's Agent tab, drawn into the current UI region once a frame:
// the agent program kept started, dialog answers and dropped files taken
// in, one view drawn, the frame's actions applied and the agent settings
// saved when they changed.
void draw_panel(EditorState& editor, ChatSession& chat, const ui::Theme& theme);

enum class PanelView { Starting, Failed, Skills, KeyForm, Subagent, Conversation };
PanelView panel_view(const ChatSession& chat);

// Ctrl+L: the field the tab's view types into takes the keyboard as it
// draws (the composer, or the key field of the key form); a view without
// one has none to give.
void focus_agent_field(const ChatSession& chat);

}  // namespace hv::editor
