#pragma once
// The Create tab's cards: the three template cards that open the New
// project window on their template, and the grid of project cards with
// their menus and the "+  New project" tile.

#include <chrono>
#include <optional>
#include <string_view>

#include "player/app/launcher_state.h"
#include "ui/kit/response.h"

namespace hv::player {

// In the current row, (available − 24) / 3 wide each, 148 to 220.
void template_cards(bool dark, NewProjectDialog& dialog, const LauncherPrefs& prefs);

// The glyph of a template's tile: U+F720 blank, U+F4C5 vr, U+EFC9 others.
char32_t template_glyph(std::string_view template_id);
// A template's art: a rounded tile with its glyph.
void icon_label(bool dark, const ui::Rect& rect, std::string_view template_id);

struct ProjectGrid {
  bool dark = true;
  float card_width = 160;
  ProjectList& list;
  NewProjectDialog& dialog;
  const LauncherPrefs& prefs;
  std::optional<ProjectRequest>& pending;
  std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

// The cards in a wrapping row, then the tile; a card's click leaves its
// folder in `pending` unless its menu takes the click.
void project_grid(const ProjectGrid& grid);

}  // namespace hv::player
