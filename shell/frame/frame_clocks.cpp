/*
 * Keeps the frame loop's small pieces of state, with the current time passed in by the caller.
 * MouseBatches numbers each nonzero motion and holds the captured ones until acknowledge drops
 * them; their sum is the look not yet applied. PointerTeller compares against the last pointer it
 * returned, so repeats cost no message.
 */
#include "shell/frame/frame_clocks.h"

#include <algorithm>

namespace hv::shell {

void LoadingClock::advance(Clock::time_point now, bool have_frame) {
  if (active) {
    // A default `last` marks the first call, which adds no time.
    const float since = last == Clock::time_point{} ? 0.0f : std::chrono::duration<float>(now - last).count();
    float t = time + std::clamp(since, 0.0f, kMaxStep);
    // Without a simulation frame, a step from 1.18 s to 1.23 s is cut to 1.2 s.
    if (!have_frame && time <= kHold) t = std::min(t, kHold);
    time = t;
    active = t < kEnd;
  }
  last = now;
}

std::optional<engine::app::MouseMotion> MouseBatches::take(engine::Vec2 motion, bool captured) {
  if (motion.x == 0 && motion.y == 0) return std::nullopt;
  // Uncaptured motion takes a number too, so pending_ may have gaps but stays in rising order,
  // which lets acknowledge stop at the first newer batch.
  ++sequence_;
  if (captured) {
    pending_.emplace_back(sequence_, motion);
    last_look_ = sequence_;
  }
  return engine::app::MouseMotion{sequence_, motion.x, motion.y};
}

void MouseBatches::acknowledge(uint64_t sequence) {
  while (!pending_.empty() && pending_.front().first <= sequence) pending_.pop_front();
}

engine::Vec2 MouseBatches::unacknowledged() const {
  engine::Vec2 sum;
  for (const auto& [seq, delta] : pending_) {
    sum.x += delta.x;
    sum.y += delta.y;
  }
  return sum;
}

engine::app::Pointer viewport_pointer(bool captured, std::optional<engine::Vec2> pointer, ViewportRect rect,
                                      float aspect) {
  engine::app::Pointer out;
  out.aspect = aspect;
  if (captured) {
    out.inside = 1;
    return out;
  }
  if (pointer && pointer->x >= rect.min_x && pointer->x <= rect.max_x && pointer->y >= rect.min_y &&
      pointer->y <= rect.max_y) {
    // The divisor is at least 1, so an empty rect cannot divide by zero. With x from 100 to 300, a
    // pointer at 250 gives u = 0.75 and out.x = 0.5; min_y maps to +1 and max_y to -1.
    const float u = (pointer->x - rect.min_x) / std::max(rect.max_x - rect.min_x, 1.0f);
    const float v = (pointer->y - rect.min_y) / std::max(rect.max_y - rect.min_y, 1.0f);
    out.inside = 1;
    out.x = 2 * u - 1;
    out.y = 1 - 2 * v;
  }
  return out;
}

std::optional<engine::app::Pointer> PointerTeller::tell(const engine::app::Pointer& now) {
  const bool changed = !sent_ || sent_->inside != now.inside ||
                       (now.inside == 1 && (sent_->x != now.x || sent_->y != now.y)) || sent_->aspect != now.aspect;
  if (!changed) return std::nullopt;
  sent_ = now;
  return now;
}

bool StatusBeat::due(Clock::time_point now) {
  if (last && now - *last < std::chrono::milliseconds(250)) return false;
  last = now;
  return true;
}

}  // namespace hv::shell
