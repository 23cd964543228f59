#pragma once
// The actions step: after the UI pass, the frame's queued editor actions
// are carried out in the order they were queued, each before the next:
// engine commands go out, history entries are recorded, the selection and
// caches follow, notices show and the export starts. One that acts on an
// answer still due (the selection's values, a spawn's) waits for it, and
// those after it wait behind it.

#include <chrono>

#include "editor/state/editor_state.h"

namespace hv::editor {

// Consumes the list; called once a frame, also when it is empty.
void run_editor_actions(EditorState& state, ActionQueue& actions);
// The export's folder picker, once a frame: once a folder is chosen the
// export starts; a cancel starts nothing.
void poll_export_picker(EditorState& state);
// The actions still waiting for answers run at once, as things stand: before
// the editor hides for play, which drops what it waits for, so that what was
// asked of the edited world happens there.
void run_waiting_actions_now(EditorState& state);

// Before the editor goes away with unsaved scene changes: sends autosave
// "save" and waits at most `wait` for its answer, so that the next start
// offers the restore. Nothing when the scene is saved, or while an earlier
// session's autosave is offered.
void autosave_before_leaving(EditorState& state, std::chrono::milliseconds wait = std::chrono::seconds(2));

// Saves the project tab's game.json text once the file, read again, shows
// that no other program changed it since the form read it (the answer's
// handling: command_replies.cpp); `leaving`: the leave dialog's Save All.
void check_and_write_game_json(EditorState& state, const std::string& text, bool leaving);

// The new script's path for an entity: "scripts/<stem>.luau", or with
// "_2", "_3" ... while a project file has that path (any ASCII case).
std::string new_script_path(const EditorState& state, uint64_t entity);
inline constexpr std::string_view kNewScriptSource = "function start()\nend\n\nfunction update(dt)\nend\n";

// The exported game's folder name: the form's title, else the title the
// game reported, else the game folder's last part, each cleaned; "Game"
// when all are empty.
std::string export_name(const EditorState& state);

}  // namespace hv::editor
