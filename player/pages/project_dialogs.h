#pragma once
// The bodies of the Create tab's three windows over one project: rename,
// description and delete. Each acts on the project's folder, closes its
// window by clearing its record and reads the list again after a change.

#include <filesystem>

#include "player/app/launcher_state.h"

namespace hv::player {

void rename_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs);
void description_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs);
// The description window's width: its body of 360 inside the window's
// padding. A launcher window too narrow for it makes it narrower, and the
// body takes what it is given.
float description_window_width();
// A project open in an editor this launcher started is not removed: the
// editor's unsaved work would go with the folder. The window says so and
// stays open.
void delete_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs, const OpenEditors& editors);

// Removes a project: a link (as the list may show a project through one)
// is removed itself and its target left alone; a folder goes with
// everything in it, links inside it removed, never followed.
void remove_project_folder(const std::filesystem::path& folder);

}  // namespace hv::player
