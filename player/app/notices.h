#pragma once
// The launcher's notices: short texts queued during a frame, shown as
// toasts in the window's bottom-right corner, full for 4.6 s and fading
// out over the last 0.4 s of their 5 s. Also the easing curve of the
// launcher's timed transitions.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/theme/theme.h"

namespace hv::player {

// What a frame step is given: the UI clock in seconds, and the request for
// another frame after a delay (so fades and polls go on without input).
struct FrameClock {
  double now = 0;
  std::function<void(double seconds)> repaint_after;
};

struct QueuedNotice {
  std::string text;
  bool error = false;
};

struct LauncherNotice {
  std::string text;
  bool error = false;
  double shown = 0;  // seconds on the UI clock
};

struct Notices {
  std::vector<QueuedNotice> queue;
  std::vector<LauncherNotice> visible;  // oldest first
};

inline constexpr double kNoticeLifetime = 5.0;
inline constexpr double kNoticeFade = 0.4;
inline constexpr double kNoticeRepaint = 0.25;

using ui::Rgba;

// One toast as the window draws it: 380 points wide, 8 apart, oldest on
// top, margins 12 and 8, corner radius 18, a 1-point border; every colour
// premultiplied and scaled by the toast's opacity.
struct NoticeToast {
  std::string text;
  bool error = false;
  Rgba text_colour;
  Rgba fill;
  Rgba border;
  float opacity = 1;
};

void queue_notice(Notices& notices, std::string text, bool error = false);

// (shown + 5 - now) / 0.4, kept within 0..1.
float notice_opacity(const LauncherNotice& notice, double now);

// Moves the queue to the visible list stamped with now, drops notices 5 s
// old, and asks for a repaint in 250 ms while any is left; the toasts to
// draw this frame.
std::vector<NoticeToast> show_notices(Notices& notices, const FrameClock& clock, bool dark);

// (t - 1)^3 + 1.
float ease_out_cubic(float t);

}  // namespace hv::player
