#pragma once
// The frame loop's small state machines: the loading screen's clock, the
// mouse motion batches awaiting the simulation's acknowledgement, the
// viewport pointer told to the simulation, and the renderer status's
// quarter-second beat.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

#include "engine/math/vec.h"
#include "engine/sim/app_message.h"

namespace hv::shell {

using Clock = std::chrono::steady_clock;

// Shown for at least 2.0 s of frame time, each frame advancing it by at
// most 0.05 s; it holds at 1.2 s until the first simulation frame arrives.
struct LoadingClock {
  static constexpr float kHold = 1.2f;
  static constexpr float kEnd = 2.0f;
  static constexpr float kMaxStep = 0.05f;

  bool active = true;
  float time = 0;
  Clock::time_point last;

  void advance(Clock::time_point now, bool have_frame);
};

// Raw motion goes out once a frame as a numbered batch; the batches the
// simulation has not applied yet turn the drawn camera ahead of it.
class MouseBatches {
 public:
  // The message for summed motion, or nothing when it is zero. Motion made
  // while the mouse is captured turns the camera: it is kept until a frame
  // acknowledges it, for the look to be drawn ahead of the simulation.
  std::optional<engine::app::MouseMotion> take(engine::Vec2 motion, bool captured);
  // Drops the batches up to the sequence a new frame acknowledges.
  void acknowledge(uint64_t sequence);
  engine::Vec2 unacknowledged() const;
  size_t pending() const { return pending_.size(); }
  // Whether the drawn camera takes its turn from the newest frame and the
  // motion not yet applied, rather than from the blend of the two frames
  // it is drawn between: while the mouse is captured, and after it is let
  // go until the older of them (`blended_from`, the sequence it
  // acknowledges) holds the last captured motion. A blend from a frame made
  // before the look was applied would turn the view back to where the look
  // began, then over again.
  bool look_ahead(bool captured, uint64_t blended_from) const { return captured || blended_from < last_look_; }

 private:
  uint64_t sequence_ = 0;
  uint64_t last_look_ = 0;  // the last captured batch's sequence
  std::deque<std::pair<uint64_t, engine::Vec2>> pending_;
};

// The pointer over the game viewport, in normalised device coordinates.
struct ViewportRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;  // points
};
engine::app::Pointer viewport_pointer(bool captured, std::optional<engine::Vec2> pointer, ViewportRect rect,
                                      float aspect);

// Sent when nothing was sent yet, inside changed, it moved while inside, or
// the aspect changed.
class PointerTeller {
 public:
  std::optional<engine::app::Pointer> tell(const engine::app::Pointer& now);

 private:
  std::optional<engine::app::Pointer> sent_;
};

// True once every quarter second.
struct StatusBeat {
  std::optional<Clock::time_point> last;
  bool due(Clock::time_point now);
};

}  // namespace hv::shell
