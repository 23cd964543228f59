#include "player/frame/notice_toasts.h"

#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "player/pages/notice_row.h"

namespace hv::player {

namespace {

// A stack narrowed beside what it leaves in sight keeps this much.
constexpr float kWidth = 380, kLeastWidth = 260, kGap = 8, kInset = 16, kSide = 12, kTopBottom = 8;

}  // namespace

void draw_notice_toasts(const std::vector<NoticeToast>& toasts, bool dark, std::span<const ui::Rect> keep_clear) {
  if (toasts.empty()) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  const float right = display.x - kInset;
  float width = kWidth, bottom = display.y - kInset;
  const auto stack_height = [&] {
    float total = kGap * static_cast<float>(toasts.size() - 1);
    for (const NoticeToast& t : toasts) total += notice_row_size(t.text, width - 2 * kSide).y + 2 * kTopBottom;
    return total;
  };
  float total = stack_height();
  // Where the stack would lie over something it must leave in sight, it
  // narrows to the room right of it (its texts wrap), or, with too little
  // room there, rises above it. Each step moves it away for good.
  for (bool moved = true; moved;) {
    moved = false;
    for (const ui::Rect& r : keep_clear) {
      if (!(r.min.x < right && right - width < r.max.x && r.min.y < bottom && bottom - total < r.max.y)) continue;
      if (right - (r.max.x + kGap) >= kLeastWidth)
        width = right - (r.max.x + kGap);
      else
        bottom = r.min.y - kGap;
      total = stack_height();
      moved = true;
    }
  }
  const float left = right - width, wrap = width - 2 * kSide;
  float top = bottom - total;
  const ui::Rgba ink = launcher_palette(dark).ink;
  for (const NoticeToast& t : toasts) {
    const float h = notice_row_size(t.text, wrap).y + 2 * kTopBottom;
    const ImVec2 min{left, top}, max{right, top + h};
    painter->AddRectFilled(min, max, paint_colour(t.fill), 18);
    painter->AddRect(min, max, paint_colour(t.border), 18, 0, 1);
    notice_row(painter, {left + kSide, top + kTopBottom}, t.text, t.error, t.text_colour,
               scaled_colour(ink, static_cast<int>(t.opacity * 255 + 0.5f)), wrap);
    top = max.y + kGap;
  }
}

}  // namespace hv::player
