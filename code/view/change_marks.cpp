/*
 * Plain arithmetic on the times and rows passed in, with no state kept.
 */
#include "code/view/change_marks.h"

#include <algorithm>
#include <cmath>

namespace hv::code {

std::optional<float> mark_fade(double elapsed) {
  elapsed = std::max(elapsed, 0.0);
  if (elapsed >= kMarkSeconds) return std::nullopt;
  // At 19 s this is (20 - 19) * 0.5 = 0.5.
  return float(std::clamp((kMarkSeconds - elapsed) * 0.5, 0.0, 1.0));
}

bool tag_below_row(uint64_t row, uint64_t first_visible_row) { return row <= first_visible_row; }

double mark_repaint_after(double time, bool reduced_motion) {
  if (reduced_motion) return kReducedMotionRepaint;
  // At 0.52 the flip is 0.01 away, so 0.016 is returned.
  return std::max(kBlinkHalfPeriod - std::fmod(time, kBlinkHalfPeriod), 0.016);
}

}  // namespace hv::code
