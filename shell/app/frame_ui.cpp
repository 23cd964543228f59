#include "shell/app/frame_ui.h"

namespace hv::shell {

FrameSampleNumbers sample_numbers(const engine::FrameSample& s) {
  return {s.frame_ms, s.blend, s.scene, s.ui, s.record, s.submit, s.gpu_wait, s.events, s.receive};
}

DrawCounts draw_counts(const engine::DrawStats& draw) { return {draw.triangles, draw.draw_calls, draw.instances}; }

OverlayNumbers overlay_numbers(const engine::FrameStats& stats, std::vector<float>& frame_times) {
  frame_times.clear();
  for (const engine::FrameSample& s : stats.samples()) frame_times.push_back(s.frame_ms);
  OverlayNumbers numbers;
  numbers.frame_times = frame_times;
  const engine::FrameSummary& summary = stats.summary();
  numbers.summary = {summary.count, summary.fps, summary.mean_ms, summary.p50_ms, summary.p99_ms, summary.max_ms};
  const std::array<float, 9>& a = stats.averages();
  numbers.means = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
  numbers.draws = draw_counts(stats.last_draw());
  return numbers;
}

void take_purchase_and_chat(const engine::GameUiView& ui, UiRootInputs& in) {
  in.purchase = purchase_prompt_from_json(ui.prompt);
  in.chat_lines.clear();
  for (const engine::RoomChatEntry& entry : ui.chat_log) in.chat_lines.push_back(ChatLine{entry.sender, entry.text});
  in.chat_enabled = ui.room_chat_available;
}

bool BenchClock::frame(float clock_seconds, const engine::FrameSample& sample, const engine::DrawStats& draw) {
  if (clock_seconds >= record_.seconds + 1.0f) return true;
  if (clock_seconds >= 1.0f) {
    record_.samples.push_back(sample_numbers(sample));
    record_.draws.push_back(draw_counts(draw));
  }
  return false;
}

}  // namespace hv::shell
