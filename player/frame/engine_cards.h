#pragma once
// The Engine tab's cards: the welcome card, the Engine card about the
// editor and the projects folder, the "Your projects" section with its
// grid and the project dialogs' windows, the template card, and a
// template's icon tile.

#include <functional>
#include <optional>

#include "player/app/launcher_state.h"
#include "player/pages/project_dialogs.h"
#include "player/pages/project_cards.h"
#include "ui/kit/response.h"

namespace hv::player {

void engine_welcome_card(bool dark, ProjectList& list, NewProjectDialog& dialog, const project::SessionSlot& session,
                         const LauncherPrefs& prefs, std::optional<ProjectRequest>& pending);

// `editor_beside`: whether the engine program lies beside the launcher;
// `wake`: how the walk of the projects folder for the size line wakes the
// window when its answer changed.
void engine_panel(bool dark, const LauncherPrefs& prefs, ProjectList& list, bool editor_beside,
                  const std::function<void()>& wake);

// `width_class`: 0 wide, 1 medium, 2 narrow.
void projects_section(bool dark, ProjectList& list, NewProjectDialog& dialog, const LauncherPrefs& prefs,
                      std::optional<ProjectRequest>& pending, int width_class);

// The rename, description and delete windows, each shown while its record
// is present (also once the list is empty: a delete that failed part way
// may have taken the last card) and closed only from its body. `removal`:
// what the Delete window consults.
void project_windows(bool dark, ProjectList& list, const LauncherPrefs& prefs, const ProjectRemoval& removal);

void template_panel(bool dark, NewProjectDialog& dialog, const LauncherPrefs& prefs);

// The docs card under the projects: "Luau docs" with its "Open" button.
// The docs card; its "Open" button's rectangle.
ui::Rect docs_card(bool dark);

}  // namespace hv::player
