/*
 * Builds the JSON arguments of terrain sculpt and paint strokes, and draws a coloured name tag and
 * a frame around a caller's content. Both stroke builders start from one shared set of arguments
 * and add the key that tells them apart. The tag works out its two colours first, then lays fill,
 * marker and text over one another in that order. The framed area has to run its content before it
 * can size the frame, so its steps depend on their order.
 */
#include "editor/viewport/viewport_helpers.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ui/kit/kit.h"
#include "ui/mark/marker_shape.h"
#include "ui/theme/theme.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr std::array<std::string_view, 4> kSculptModes = {"raise", "lower", "smooth", "flatten"};

json::Value brush_args(const BrushRay& ray, float radius, bool apply, float strength) {
  json::Value args = json::Value::object();
  args.set("from", vec3_to_tidy_json(ray.from));
  args.set("dir", vec3_to_tidy_json(ray.dir));
  args.set("radius", tidy_number(radius));
  args.set("apply", apply);
  if (apply) args.set("strength", tidy_number(strength));
  return args;
}

// Reads 0xRRGGBB: 0x336699 gives 51, 102, 153. The casts drop anything above the low 24 bits.
ui::Rgba opaque_of_rgb(uint32_t rgb) {
  return {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255};
}

// Nearest multiple of 1/32: 10.02 * 32 is 320.64, rounds to 321 and gives 10.03125.
float snap_32nd(float v) { return std::round(v * 32) / 32; }

}  // namespace

json::Value sculpt_stroke_args(const BrushRay& ray, uint32_t mode, float radius, bool apply, float strength) {
  json::Value args = brush_args(ray, radius, apply, strength);
  // The clamp keeps the index inside the table: mode 9 reads entry 3.
  args.set("mode", kSculptModes[std::min<std::size_t>(mode, kSculptModes.size() - 1)]);
  return args;
}

json::Value paint_stroke_args(const BrushRay& ray, uint64_t layer, float radius, bool apply, float strength) {
  json::Value args = brush_args(ray, radius, apply, strength);
  args.set("layer", layer);
  return args;
}

PresenceLabelInk presence_label_ink(uint32_t rgb, float opacity) {
  // NaN would pass through std::clamp unchanged, so it is caught first. Infinity also counts as 0
  // here, not as 1.
  const float o = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 0.0f;
  return {ui::faded(opaque_of_rgb(rgb), o), ui::faded(opaque_of_rgb(ui::contrast_text_colour(rgb)), o)};
}

void paint_presence_label(ImDrawList* painter, float x, float y, std::string_view text, uint32_t rgb, uint8_t marker,
                          float opacity) {
  const PresenceLabelInk ink = presence_label_ink(rgb, opacity);
  const ui::KitFont font = ui::ui_font(12, ui::FontWeight::Medium);
  const float width = text.empty() ? 0 : ui::text_size(text, font).x;
  // The 28 is the 20 before the text and 8 after it, so an empty name still leaves a tag wide
  // enough for the marker.
  painter->AddRectFilled({x, y}, {x + width + 28, y + 20}, ui::premultiplied_col32(ink.fill), 4);
  // The marker painter takes straight alpha.
  const ImU32 straight = ui::premultiplied_col32(ink.text);
  // ImGui's own shift constants take the colour apart, so the channels come out right whichever
  // byte order ImGui is built with.
  ui::paint_marker(painter, {x + 12, y + 10}, 8, marker,
                   {uint8_t(straight >> IM_COL32_R_SHIFT), uint8_t(straight >> IM_COL32_G_SHIFT),
                    uint8_t(straight >> IM_COL32_B_SHIFT), uint8_t(straight >> IM_COL32_A_SHIFT)});
  if (!text.empty())
    ui::aligned_text(painter, x + 20, y + 10, ui::Align::Left, text, font, ui::premultiplied_col32(ink.text));
}

ui::Response framed_area(const std::optional<FrameSettings>& settings, const std::function<void()>& content) {
  FrameSettings frame;
  if (settings) {
    frame = *settings;
  } else {
    frame.left = frame.right = frame.top = frame.bottom = 8;
    frame.fill = ui::ui_theme().surface;
  }
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* painter = window->DrawList;
  const ImVec2 corner = window->DC.CursorPos;
  const ImGuiID id = ui::position_id("framed_area");
  // The content is drawn before its size, and so its frame, is known: the
  // frame goes on a channel beneath it.
  ImDrawListSplitter layers;
  // This splitter belongs to the call, not to the draw list, so content may split channels itself
  // or hold another framed area.
  layers.Split(painter, 2);
  layers.SetCurrentChannel(painter, 1);
  ImGui::PushID(static_cast<int>(id));
  ImGui::SetCursorScreenPos({corner.x + frame.left, corner.y + frame.top});
  // The group makes everything the content lays out count as one item, so the rectangle read after
  // it covers all of it and not just the last widget.
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  ImGui::PopID();
  const ImVec2 inner = ImGui::GetItemRectMax();
  const ImVec2 min{snap_32nd(corner.x), snap_32nd(corner.y)};
  // With the corner at 100, margins of 8 and content reaching 150, the right edge is 158. Content
  // that takes no room still leaves both margins, giving 116.
  const ImVec2 max{snap_32nd(std::max(inner.x, corner.x + frame.left) + frame.right),
                   snap_32nd(std::max(inner.y, corner.y + frame.top) + frame.bottom)};
  layers.SetCurrentChannel(painter, 0);
  if (frame.fill.a > 0) painter->AddRectFilled(min, max, ui::col32(frame.fill), frame.rounding);
  if (frame.stroke_width > 0 && frame.stroke.a > 0)
    painter->AddRect(min, max, ui::col32(frame.stroke), frame.rounding, 0, frame.stroke_width);
  layers.Merge(painter);
  // Goes back to the frame's corner, so that the space taken next is the whole frame and not an
  // area that starts after the content.
  ImGui::SetCursorScreenPos(min);
  return ui::interact(id, {max.x - min.x, max.y - min.y}, {.click = false, .drag = false, .enabled = true});
}

}  // namespace hv::editor
