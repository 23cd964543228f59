#pragma once
// The frame's toasts in the window's bottom-right corner.

#include <vector>

#include "player/app/notices.h"

namespace hv::player {

// Oldest on top, 8 points apart, each 380 wide with margins 12 and 8 and
// corner radius 18, 16 points in from the corner; drawn over everything and
// taking no input.
void draw_notice_toasts(const std::vector<NoticeToast>& toasts, bool dark);

}  // namespace hv::player
