/*
 * Turns queued texts into timed toasts with ready colours. queue_notice only stores a text;
 * show_notices stamps it with the frame's time, drops what has expired and works out colours from
 * what remains. Expiry and fading both follow from that stamp.
 */
#include "player/app/notices.h"

#include <algorithm>
#include <cmath>

namespace hv::player {
namespace {

// Alpha is scaled with the channels, which keeps a premultiplied colour valid: at 0.5, 255 becomes
// 128.
Rgba faded_colour(Rgba colour, float factor) {
  auto scale = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * factor)); };
  return {scale(colour.r), scale(colour.g), scale(colour.b), scale(colour.a)};
}

// The border colours are given premultiplied by their alpha.
Rgba premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  // For the dark border, 28 at alpha 38 gives 28 * 38 / 255 = 4.17, stored as 4.
  auto mul = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * a / 255.0)); };
  return {mul(r), mul(g), mul(b), a};
}

}  // namespace

void queue_notice(Notices& notices, std::string text, bool error) {
  notices.queue.push_back({std::move(text), error});
}

float notice_opacity(const LauncherNotice& notice, double now) {
  // Shown at 10 with now at 14.8, the result is (15 - 14.8) / 0.4 = 0.5.
  return static_cast<float>(std::clamp((notice.shown + kNoticeLifetime - now) / kNoticeFade, 0.0, 1.0));
}

std::vector<NoticeToast> show_notices(Notices& notices, const FrameClock& clock, bool dark) {
  for (QueuedNotice& queued : notices.queue)
    notices.visible.push_back({std::move(queued.text), queued.error, clock.now});
  notices.queue.clear();
  // Runs before the repaint request, so once the last notice expires no further frame is asked
  // for.
  std::erase_if(notices.visible, [&](const LauncherNotice& n) { return clock.now - n.shown >= kNoticeLifetime; });
  std::vector<NoticeToast> toasts;
  if (notices.visible.empty()) return toasts;
  if (clock.repaint_after) clock.repaint_after(kNoticeRepaint);
  const Rgba error_text = dark ? Rgba{255, 107, 107, 255} : Rgba{194, 58, 58, 255};
  const Rgba plain_text = dark ? Rgba{186, 202, 219, 255} : Rgba{61, 76, 94, 255};
  const Rgba fill = dark ? Rgba{29, 44, 66, 255} : Rgba{227, 234, 242, 255};
  const Rgba border = dark ? premultiplied(28, 34, 38, 38) : premultiplied(2, 7, 14, 46);
  for (const LauncherNotice& notice : notices.visible) {
    const float opacity = notice_opacity(notice, clock.now);
    toasts.push_back({notice.text, notice.error, faded_colour(notice.error ? error_text : plain_text, opacity),
                      faded_colour(fill, opacity), faded_colour(border, opacity), opacity});
  }
  return toasts;
}

// Fast at first, then slowing: 0 gives 0, 0.5 gives 0.875 and 1 gives 1.
float ease_out_cubic(float t) {
  const float u = t - 1.0f;
  return u * u * u + 1.0f;
}

}  // namespace hv::player
