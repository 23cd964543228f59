#include "shell/keys/input_wait.h"

#include <algorithm>

namespace hv::shell {

namespace {
// Slower than this the frames are not taken to be: the longest wait.
constexpr double kLongestFrame = 1.0;
}  // namespace

void InputWait::reading(double now) {
  if (last_read_ < 0) return;
  gaps_[1] = gaps_[0];
  gaps_[0] = std::max(0.0, now - last_read_);
}

void InputWait::read(double now) { last_read_ = now; }

double InputWait::frame() const { return std::min({gaps_[0], gaps_[1], kLongestFrame}); }

double InputWait::wait(double made, double now) const {
  if (!(made > 0)) return 0;
  return std::max(0.0, frame() - std::max(0.0, now - made));
}

}  // namespace hv::shell
