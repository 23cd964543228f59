#pragma once
// The Home tab of the sample start states: built-in people, worlds and
// texts in one of six prepared situations, laid out for the window's width
// class. It reads nothing and sends nothing; its clicks become requests.

#include <vector>

#include "player/app/launcher_records.h"

namespace hv::player {

// Draws the page into the rest of the current area, cut at its bottom
// edge, never scrolled.
void home_page(LayoutClass layout, StartState state, bool dark, std::vector<HomeRequest>& requests);

// The wide Offline side column's card: four rows, the Engine one opens the
// editor.
void works_offline_card(bool dark, std::vector<HomeRequest>& requests);

}  // namespace hv::player
