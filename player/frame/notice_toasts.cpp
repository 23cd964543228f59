#include "player/frame/notice_toasts.h"

#include <imgui.h>

#include "player/hearth/launcher_palette.h"
#include "player/pages/notice_row.h"

namespace hv::player {

namespace {

constexpr float kWidth = 380, kGap = 8, kInset = 16, kSide = 12, kTopBottom = 8;

}  // namespace

void draw_notice_toasts(const std::vector<NoticeToast>& toasts, bool dark, std::span<const ui::Rect> keep_clear) {
  if (toasts.empty()) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  const float wrap = kWidth - 2 * kSide;
  float total = 0;
  for (const NoticeToast& t : toasts) total += notice_row_size(t.text, wrap).y + 2 * kTopBottom;
  total += kGap * static_cast<float>(toasts.size() - 1);
  const float left = display.x - kInset - kWidth;
  float bottom = display.y - kInset;
  // Raised until nothing it must leave in sight lies under it.
  for (bool moved = true; moved;) {
    moved = false;
    for (const ui::Rect& r : keep_clear)
      if (r.min.x < left + kWidth && left < r.max.x && r.min.y < bottom && bottom - total < r.max.y) {
        bottom = r.min.y - kGap;
        moved = true;
      }
  }
  float top = bottom - total;
  const ui::Rgba ink = launcher_palette(dark).ink;
  for (const NoticeToast& t : toasts) {
    const float h = notice_row_size(t.text, wrap).y + 2 * kTopBottom;
    const ImVec2 min{left, top}, max{left + kWidth, top + h};
    painter->AddRectFilled(min, max, paint_colour(t.fill), 18);
    painter->AddRect(min, max, paint_colour(t.border), 18, 0, 1);
    notice_row(painter, {left + kSide, top + kTopBottom}, t.text, t.error, t.text_colour,
               scaled_colour(ink, static_cast<int>(t.opacity * 255 + 0.5f)), wrap);
    top = max.y + kGap;
  }
}

}  // namespace hv::player
