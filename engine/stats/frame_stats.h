#pragma once
// The main thread's frame timings: the last 240 frames, boiled down every
// 250 ms of frame time to a summary (frame rate, mean, median, 99th
// percentile, worst) and the per-field averages. The renderer status that
// the simulation keeps carries what was computed last; `profile` reads it.

#include <array>
#include <cstdint>
#include <deque>
#include <span>

namespace hv::engine {

// One frame's timings in milliseconds: the whole frame, interpolation,
// culling and scene preparation, the UI pass, command recording, submission,
// the wait for the GPU, the time outside the frame function, and the time
// serving the agent's requests.
struct FrameSample {
  float frame_ms = 0, blend = 0, scene = 0, ui = 0, record = 0, submit = 0, gpu_wait = 0, events = 0, receive = 0;

  std::array<float, 9> fields() const {
    return {frame_ms, blend, scene, ui, record, submit, gpu_wait, events, receive};
  }
  bool operator==(const FrameSample&) const = default;
};

// What the scene recording drew.
struct DrawStats {
  uint64_t triangles = 0;
  uint32_t draw_calls = 0;
  uint32_t instances = 0;
  bool operator==(const DrawStats&) const = default;
};

struct FrameSummary {
  uint64_t count = 0;
  float fps = 0, mean_ms = 0, p50_ms = 0, p99_ms = 0, max_ms = 0;
  bool operator==(const FrameSummary&) const = default;
};

// Counts, mean (fps from it), median, 99th percentile and maximum of a list
// of milliseconds; all zero for an empty list.
FrameSummary summarize_ms(std::span<const float> values);

inline constexpr size_t kFrameSamples = 240;
inline constexpr float kFrameSummaryMs = 250;

class FrameStats {
 public:
  // Once per frame. Returns true when this frame made a new summary.
  bool record(const FrameSample& sample, const DrawStats& draw);

  const std::deque<FrameSample>& samples() const { return samples_; }
  const DrawStats& last_draw() const { return last_draw_; }
  const FrameSummary& summary() const { return summary_; }
  // The field means of the ring at the last summary, in FrameSample order.
  const std::array<float, 9>& averages() const { return averages_; }

 private:
  std::deque<FrameSample> samples_;
  DrawStats last_draw_;
  FrameSummary summary_;
  std::array<float, 9> averages_{};
  float accumulated_ms_ = 0;
};

}  // namespace hv::engine
