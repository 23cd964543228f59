#include "engine/stats/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hv::engine {

namespace {

// Rounding half away from zero, on the f32 product as the index rule wants.
size_t percentile_index(size_t n, float fraction) {
  return static_cast<size_t>(std::round(fraction * static_cast<float>(n - 1)));
}

}  // namespace

FrameSummary summarize_ms(std::span<const float> values) {
  FrameSummary out;
  const size_t n = values.size();
  if (n == 0) return out;
  std::vector<float> sorted(values.begin(), values.end());
  // The total order of floats, so a NaN sorts to an end instead of breaking the sort.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](float a, float b) { return std::strong_order(a, b) == std::strong_ordering::less; });
  float sum = 0;
  for (float v : sorted) sum += v;
  out.count = n;
  out.mean_ms = sum / static_cast<float>(n);
  out.fps = out.mean_ms > 0 ? 1000.0f / out.mean_ms : 0;
  out.p50_ms = sorted[percentile_index(n, 0.5f)];
  out.p99_ms = sorted[percentile_index(n, 0.99f)];
  out.max_ms = sorted[n - 1];
  return out;
}

bool FrameStats::record(const FrameSample& sample, const DrawStats& draw) {
  if (samples_.size() >= kFrameSamples) samples_.pop_front();
  samples_.push_back(sample);
  last_draw_ = draw;
  accumulated_ms_ += sample.frame_ms;
  if (!(accumulated_ms_ >= kFrameSummaryMs)) return false;
  accumulated_ms_ = 0;
  std::vector<float> frame_ms;
  frame_ms.reserve(samples_.size());
  for (const FrameSample& s : samples_) frame_ms.push_back(s.frame_ms);
  summary_ = summarize_ms(frame_ms);
  averages_ = {};
  const float n = static_cast<float>(samples_.size());
  for (const FrameSample& s : samples_) {
    const std::array<float, 9> f = s.fields();
    for (size_t i = 0; i < f.size(); ++i) averages_[i] += f[i] / n;
  }
  return true;
}

}  // namespace hv::engine
