#include "player/hearth/inset_frame.h"

#include <algorithm>
#include <imgui_internal.h>

#include "player/hearth/launcher_palette.h"

namespace hv::player {

namespace {

// A blurred drop shadow 4 points below the rectangle: rings of the colour
// growing outwards, fainter with each, so the edge fades over 16 points.
void paint_shadow(ImDrawList* painter, const ui::Rect& rect, ui::Rgba colour, float radius) {
  constexpr int kSteps = 8;
  constexpr float kBlur = 16, kOffset = 4;
  for (int i = kSteps; i >= 1; --i) {
    const float grow = kBlur * 0.5f * static_cast<float>(i) / kSteps;
    const int k = 255 * 2 / (kSteps + 1);
    painter->AddRectFilled({rect.min.x - grow, rect.min.y + kOffset - grow},
                           {rect.max.x + grow, rect.max.y + kOffset + grow}, paint_colour(scaled_colour(colour, k)),
                           radius + grow);
  }
}

}  // namespace

InsetFrame::InsetFrame(Margins margins, std::optional<FrameLook> look, std::optional<float> item_spacing)
    : margins_(margins), look_(look) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  painter_ = window->DrawList;
  // The look is painted once the size is known, behind what was drawn.
  if (look_) {
    layers_.Split(painter_, 2);
    layers_.SetCurrentChannel(painter_, 1);
  }
  origin_ = window->DC.CursorPos;
  // The content's right edge is the available width's less the margin.
  const float right = window->DC.CursorPos.x + ImGui::GetContentRegionAvail().x;
  saved_work_max_ = window->WorkRect.Max.x;
  saved_content_max_ = window->ContentRegionRect.Max.x;
  window->WorkRect.Max.x = std::max(origin_.x + margins.left, right - margins.right);
  window->ContentRegionRect.Max.x = window->WorkRect.Max.x;
  saved_indent_ = window->DC.Indent.x;
  window->DC.Indent.x = origin_.x + margins.left - window->Pos.x;
  window->DC.CursorPos = {origin_.x + margins.left, origin_.y + margins.top};
  ImGui::BeginGroup();
  if (item_spacing) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, *item_spacing});
    spacing_pushed_ = true;
  }
  rect_ = {origin_, {right, origin_.y}};
}

ui::Rect InsetFrame::close() {
  if (closed_) return rect_;
  closed_ = true;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (spacing_pushed_) ImGui::PopStyleVar();
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y + margins_.bottom;
  window->WorkRect.Max.x = saved_work_max_;
  window->ContentRegionRect.Max.x = saved_content_max_;
  window->DC.Indent.x = saved_indent_;
  rect_.max.y = bottom;
  if (look_) {
    layers_.SetCurrentChannel(painter_, 0);
    if (look_->shadow.a) paint_shadow(painter_, rect_, look_->shadow, look_->radius);
    painter_->AddRectFilled(rect_.min, rect_.max, paint_colour(look_->fill), look_->radius);
    if (look_->stroke.a) painter_->AddRect(rect_.min, rect_.max, paint_colour(look_->stroke), look_->radius, 0, 1);
    layers_.Merge(painter_);
  }
  // The frame as one item of the outer layout.
  window->DC.CursorPos = origin_;
  ImGui::ItemSize({rect_.width(), rect_.height()});
  return rect_;
}

InsetFrame::~InsetFrame() { close(); }

Column::Column(float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  saved_work_max_ = window->WorkRect.Max.x;
  saved_content_max_ = window->ContentRegionRect.Max.x;
  saved_indent_ = window->DC.Indent.x;
  window->DC.Indent.x = window->DC.CursorPos.x - window->Pos.x;
  window->WorkRect.Max.x = window->DC.CursorPos.x + std::max(width, 0.0f);
  window->ContentRegionRect.Max.x = window->WorkRect.Max.x;
  ImGui::BeginGroup();
}

void Column::end() {
  if (ended_) return;
  ended_ = true;
  ImGui::EndGroup();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->WorkRect.Max.x = saved_work_max_;
  window->ContentRegionRect.Max.x = saved_content_max_;
  window->DC.Indent.x = saved_indent_;
}

void Column::next(float gap) {
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x;
  end();
  ImGui::SameLine(0, 0);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.x = right + gap;
}

Column::~Column() { end(); }

FrameLook card_look(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  return {p.card_fill, p.outline, 8};
}

bool visuals_are_dark() {
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  return (bg.x + bg.y + bg.z) / 3 < 0.5f;
}

}  // namespace hv::player
