#pragma once
// The Create tab's own pieces of its header and docs cards: the still
// brand mark with "Halvern Engine", the row of "Open editor", "New
// project", "Docs" and "Refresh", and the docs card's "Luau docs" row.

#include <optional>

#include "player/app/launcher_state.h"
#include "ui/kit/response.h"

namespace hv::player {

void create_emblem(bool dark);

// "Open editor" leaves the newest project's folder (or no folder on an
// empty list) in `pending`; "Refresh" reads the list again at once.
void create_actions(bool dark, ProjectList& list, NewProjectDialog& dialog, const LauncherPrefs& prefs,
                    std::optional<ProjectRequest>& pending);

// "Luau docs" and its "Open" button; the button's rectangle.
ui::Rect docs_row(bool dark);

// The scripting reference of the platform the launcher talks to, in the
// browser.
void open_docs_page();

}  // namespace hv::player
