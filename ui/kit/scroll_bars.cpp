#include "ui/kit/scroll_bars.h"

#include <imgui_internal.h>

#include <algorithm>

#include "ui/kit/kit.h"

namespace hv::ui {

namespace {

Rect rect_of(const ImRect& r) { return {r.Min, r.Max}; }

}  // namespace

bool scroll_bar(const Rect& frame, ImGuiID id, bool vertical, int64_t* scroll, int64_t view, int64_t content) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = g.CurrentWindow;
  if (KitRecord* record = kit_record()) {
    if (record->scroll_bars_frame != g.FrameCount) {
      record->scroll_bars.clear();
      record->scroll_bars_frame = g.FrameCount;
    }
    record->scroll_bars.emplace_back(frame.min, frame.max);
  }
  // A press on the bar's edges, which the toolkit's press area leaves out,
  // is made the bar's own before the bar looks at it: the bar then takes it
  // as its first held frame, a jump to the point or a grab of the thumb.
  const ImRect bar(frame.min, frame.max);
  if (g.ActiveId == 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && bar.Contains(g.IO.MousePos) &&
      ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(frame.min, frame.max)) {
    ImGui::SetActiveID(id, window);
    g.ActiveIdMouseButton = ImGuiMouseButton_Left;
    ImGui::FocusWindow(window);
  }
  ImS64 at = *scroll;
  ImGui::ScrollbarEx(bar, id, vertical ? ImGuiAxis_Y : ImGuiAxis_X, &at, view, content, 0);
  *scroll = at;
  return g.ActiveId == id;
}

std::vector<Rect> scroll_bars_drawn() {
  ImGuiContext& g = *GImGui;
  std::vector<Rect> out;
  if (const KitRecord* record = kit_record(); record && record->scroll_bars_frame == g.FrameCount)
    for (const auto& [min, max] : record->scroll_bars) out.push_back({min, max});
  for (ImGuiWindow* w : g.Windows) {
    if (!w->Active || w->Hidden || w->SkipItems) continue;
    for (const ImGuiAxis axis : {ImGuiAxis_X, ImGuiAxis_Y}) {
      if (!(axis == ImGuiAxis_X ? w->ScrollbarX : w->ScrollbarY)) continue;
      ImRect r = ImGui::GetWindowScrollbarRect(w, axis);
      r.ClipWithFull(w->OuterRectClipped);
      if (r.GetWidth() > 0 && r.GetHeight() > 0) out.push_back(rect_of(r));
    }
  }
  return out;
}

}  // namespace hv::ui
