#pragma once
// The frame's toasts in the window's bottom-right corner.

#include <span>
#include <vector>

#include "player/app/notices.h"
#include "ui/kit/response.h"

namespace hv::player {

// Oldest on top, 8 points apart, each 380 wide with margins 12 and 8 and
// corner radius 18, 16 points in from the corner; drawn over everything and
// taking no input. The stack rises above any rectangle of `keep_clear`
// it would cover (a page's button).
void draw_notice_toasts(const std::vector<NoticeToast>& toasts, bool dark, std::span<const ui::Rect> keep_clear = {});

}  // namespace hv::player
