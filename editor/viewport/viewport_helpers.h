#pragma once
// Small pieces the scene view draws with: the terrain brush's command
// arguments, a presence cursor's name tag, and a framed area around a
// caller's content. Each is a function of its arguments alone.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "editor/values/view_ray.h"
#include "json/value/value.h"
#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::editor {

// The pointer's ray into the world.
struct BrushRay {
  Vec3f from{0, 0, 0}, dir{0, 0, 0};
};

// {"apply", "dir", "from", "mode", "radius"} and "strength" only when
// applying; modes 0-3 are "raise", "lower", "smooth", "flatten" (a larger
// index is "flatten"). A radius or strength that is not finite is null.
json::Value sculpt_stroke_args(const BrushRay& ray, uint32_t mode, float radius, bool apply, float strength);
// The same with the whole-number "layer" in place of "mode".
json::Value paint_stroke_args(const BrushRay& ray, uint64_t layer, float radius, bool apply, float strength);

// A tag's colours: the fill is the person's colour, the text dark
// (27, 28, 30) or white, whichever contrasts more with it (dark on a tie);
// both faded by `opacity` as premultiplied colours.
struct PresenceLabelInk {
  ui::Rgba fill, text;
};
PresenceLabelInk presence_label_ink(uint32_t rgb, float opacity);

// A name tag with its top left corner at (x, y): a rectangle 20 high and
// the text's width plus 28 wide in the person's colour, the marker of
// `marker` kind centred 12 in, the text from 20 in ("fira-medium" 12).
void paint_presence_label(ImDrawList* painter, float x, float y, std::string_view text, uint32_t rgb, uint8_t marker,
                          float opacity);

// What frames an area: margins inside the frame, its corners, fill and
// outline. None given: 8 on every side and the panel's background.
struct FrameSettings {
  float left = 0, right = 0, top = 0, bottom = 0;
  float rounding = 0;
  ui::Rgba fill{0, 0, 0, 0};
  float stroke_width = 0;
  ui::Rgba stroke{0, 0, 0, 0};
};

// Runs `content` once inside a frame at the layout's place (an id scope of
// its own), then takes the frame's rectangle, on 1/32 points, as the space
// used; the area's response.
ui::Response framed_area(const std::optional<FrameSettings>& settings, const std::function<void()>& content);

}  // namespace hv::editor
