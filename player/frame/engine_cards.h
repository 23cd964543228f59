#pragma once
// The Engine tab's cards: the welcome card, the Engine card about the
// editor and the projects folder, the "Your projects" section with its
// grid and the project dialogs' windows, the template card, and a
// template's icon tile.

#include <string_view>
#include <vector>

#include "player/app/launcher_state.h"
#include "ui/kit/response.h"

namespace hv::player {

void engine_welcome_card(bool dark, const ProjectList& list, const project::SessionSlot& session,
                         const LauncherPrefs& prefs, std::vector<LauncherAction>& actions);

// `editor_beside`: whether the engine program lies beside the launcher.
void engine_panel(bool dark, const LauncherPrefs& prefs, const ProjectList& list, bool editor_beside);

// `width_class`: 0 wide, 1 medium, 2 narrow.
void projects_section(bool dark, ProjectList& list, const LauncherPrefs& prefs, std::vector<LauncherAction>& actions,
                      int width_class);

void template_panel(bool dark, ProjectList& list, const LauncherPrefs& prefs);

// The glyph of a template's tile: U+F720 blank, U+F4C5 vr, U+EFC9 others.
char32_t template_glyph(std::string_view template_id);
void icon_label(bool dark, const ui::Rect& rect, std::string_view template_id);

}  // namespace hv::player
