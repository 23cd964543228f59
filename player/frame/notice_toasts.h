#pragma once
// The frame's toasts in the window's bottom-right corner.

#include <span>
#include <vector>

#include "player/app/notices.h"
#include "ui/kit/response.h"

namespace hv::player {

// Oldest on top, 8 points apart, each 380 wide with margins 12 and 8 and
// corner radius 18, 16 points in from the corner; drawn over everything and
// taking no input. Over a rectangle of `keep_clear` (a page's button) the
// stack narrows to the room right of it, or rises above it where that
// room is too small.
void draw_notice_toasts(const std::vector<NoticeToast>& toasts, bool dark, std::span<const ui::Rect> keep_clear = {});

}  // namespace hv::player
