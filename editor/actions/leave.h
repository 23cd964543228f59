#pragma once
// Leaving the editor with nothing lost: every way of ending it (the title
// bar's Close, Ctrl+Q, the palette's Close the Editor, the window's close
// request, a quit the game or an agent asks for) asks first while the
// scene, a Workshop document or the project tab holds unsaved work. Save All saves all of it and ends once every save
// is in; Don't Save ends (the scene's autosave is written on the way out);
// Cancel keeps everything as it was.

#include <string>
#include <vector>

#include "editor/state/editor_state.h"

namespace hv::editor {

// What ending now would lose, each as the dialog names it: the scene file,
// each Workshop document with unsaved edits, game.json of the project tab.
std::vector<std::string> unsaved_work(const EditorState& state);

// The person asked to end the editor: true when it may end now (nothing is
// unsaved, or the person agreed). Otherwise the dialog opens (the editor
// shows first when the game plays without it) and false: the editor ends
// later by its window action Close once the person agreed.
bool ask_before_leaving(EditorState& state);

void answer_leave_prompt(EditorState& state, const action::Leave& answer);

// Once a frame: a Save All whose saves are all in ends the editor, or,
// when something is still unsaved, says what failed.
void step_leave_prompt(EditorState& state);

}  // namespace hv::editor
