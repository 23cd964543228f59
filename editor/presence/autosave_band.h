#pragma once
// The band under the title bar of the Scene view while the editor offers
// an autosave back: what it is, when it was made, Restore and Discard.

#include <string>

#include "editor/state/editor_action.h"

namespace hv::editor {

// The band's height in points: a 22-point button row with 7 points above and below.
inline constexpr float kAutosaveBandHeight = 36;

// The row, left to right in the current toolkit window; a click appends
// RestoreAutosave or DiscardAutosave.
void draw_autosave_offer(const std::string& offer, ActionQueue& actions);

}  // namespace hv::editor
