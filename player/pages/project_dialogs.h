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
// What "Delete" consults besides the list: the editors this launcher
// started, and how a folder is removed.
struct ProjectRemoval {
  const OpenEditors& editors;
  const FolderRemover& remove;
};

// A project open in an editor this launcher started is not removed: the
// editor's unsaved work would go with the folder. The window says so and
// stays open, as it does with the reason when a removal fails part way;
// the list is read again after every removal.
void delete_dialog(bool dark, ProjectList& list, const LauncherPrefs& prefs, const ProjectRemoval& removal);

}  // namespace hv::player
