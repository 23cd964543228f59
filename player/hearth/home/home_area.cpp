/*
 * Borrows part of the current ImGui window for the lifetime of one object. The constructor saves
 * the window's cursor, line and limit values and then either narrows them to the rectangle or
 * opens a child window there. The destructor closes what was opened and writes the saved values
 * back, so areas must end in the reverse order of their opening.
 */
#include "player/hearth/home/home_area.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

namespace hv::player {

HomeArea::HomeArea(std::string_view id, const ui::Rect& rect, bool scroll_x, float scroll_height) : child_(scroll_x) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiWindowTempData& dc = w->DC;
  cursor_ = dc.CursorPos;
  prev_line_ = dc.CursorPosPrevLine;
  max_pos_ = dc.CursorMaxPos;
  prev_size_ = dc.PrevLineSize;
  curr_size_ = dc.CurrLineSize;
  prev_offset_ = dc.PrevLineTextBaseOffset;
  curr_offset_ = dc.CurrLineTextBaseOffset;
  work_max_ = w->WorkRect.Max.x;
  content_max_ = w->ContentRegionRect.Max.x;
  content_max_y_ = w->ContentRegionRect.Max.y;
  indent_ = dc.Indent.x;
  const ImVec2 size{std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)};
  ImGui::SetCursorScreenPos(rect.min);
  if (child_) {
    // The child is cut by the clip of the window it lies in.
    ImGui::PushClipRect(rect.min, rect.max, true);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
    const float scrollbar = ImGui::GetStyle().ScrollbarSize;
    // With a 140 high area, a `scroll_height` of 150 and a 14 high scrollbar, the child is 164
    // high and the clip above hides its lowest 24.
    ImGui::BeginChild(std::string(id).c_str(), {size.x, std::max(size.y, scroll_height + scrollbar)}, false,
                      ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground);
    return;
  }
  ImGui::PushClipRect(rect.min, rect.max, true);
  // ImGui starts new lines at window position plus indent, so a rectangle at x 340 in a window at
  // x 100 needs an indent of 240.
  w->DC.Indent.x = rect.min.x - w->Pos.x;
  w->WorkRect.Max.x = rect.max.x;
  w->ContentRegionRect.Max.x = rect.max.x;
  w->ContentRegionRect.Max.y = rect.max.y;
  ImGui::BeginGroup();
}

HomeArea::~HomeArea() {
  if (child_) {
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopClipRect();
  } else {
    ImGui::EndGroup();
    ImGui::PopClipRect();
  }
  // Fetched after EndChild, because until then the current window is the child and not the one
  // whose values were saved.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImGuiWindowTempData& dc = w->DC;
  dc.CursorPos = cursor_;
  dc.CursorPosPrevLine = prev_line_;
  dc.CursorMaxPos = max_pos_;
  dc.PrevLineSize = prev_size_;
  dc.CurrLineSize = curr_size_;
  dc.PrevLineTextBaseOffset = prev_offset_;
  dc.CurrLineTextBaseOffset = curr_offset_;
  w->WorkRect.Max.x = work_max_;
  w->ContentRegionRect.Max.x = content_max_;
  w->ContentRegionRect.Max.y = content_max_y_;
  dc.Indent.x = indent_;
}

}  // namespace hv::player
