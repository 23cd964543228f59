#pragma once
// The frame loop's small state machines: the loading screen's clock, the
// mouse motion batches awaiting the simulation's acknowledgement, the game
// UI's clicks awaiting the screens that answer them, the viewport pointer
// told to the simulation, and the renderer status's quarter-second beat.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "engine/math/vec.h"
#include "engine/sim/app_message.h"
#include "engine/sim/game_ui_view.h"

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

 private:
  uint64_t sequence_ = 0;
  std::deque<std::pair<uint64_t, engine::Vec2>> pending_;
};

// The game UI's clicks go out numbered; a frame says the last one the game
// had before the tick whose screens it shows. Until the screens drawn
// answer every click sent, the next press waits: the toolkit points at
// what was drawn, which may be a screen the click closed.
class GameUiClicks {
 public:
  // Numbers the clicks about to go out (`ButtonClicks`, `UiClicks`).
  void number(std::vector<engine::AppMessage>& messages);
  // A pass drew `view`, of a frame that had the clicks up to `sequence`.
  void drawn(std::shared_ptr<const engine::GameUiView> view, uint64_t sequence);
  // Whether the next pass's presses wait, given the newest frame: not when
  // the screens drawn answer every click, nor when the newest frame had
  // them all and shows the screens drawn (the clicks changed nothing).
  bool presses_wait(const std::shared_ptr<const engine::GameUiView>& newest, uint64_t sequence) const;

 private:
  uint64_t sent_ = 0, drawn_sequence_ = 0;
  std::shared_ptr<const engine::GameUiView> drawn_;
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
