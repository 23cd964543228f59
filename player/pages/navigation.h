#pragma once
// The navigation of a signed-in launcher, one form per width class: the
// side bar (Wide), the label-less rail (Medium) and the bottom bar
// (Narrow). Each draws into the current panel and selects the tab of the
// item clicked.

#include <string_view>

#include "player/app/launcher_state.h"

namespace hv::player {

// The label of each page, as the tabs are selected by it.
std::string_view page_label(LauncherPage page);

void nav_sidebar(LauncherApp& app, bool dark);
void nav_rail(LauncherApp& app, bool dark);
void nav_bottom_bar(LauncherApp& app, bool dark);

}  // namespace hv::player
