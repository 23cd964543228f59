#pragma once
// The value editors of the kit's forms: number fields, a three-axis vector
// field, an on/off switch and a two-way choice.

#include <optional>
#include <string_view>
#include <utility>

#include "ui/kit/response.h"

namespace hv::ui {

// A drag-value field over `value`, `speed` per point of pointer movement,
// clamped to `range` when given, at most 4 decimals shown.
Response drag_field(std::string_view label, float& value, float speed,
                    std::optional<std::pair<float, float>> range = std::nullopt);
// The same over a whole number, shown whole: every whole number up to 2^53
// reads and types exactly, as a float's 24 bits would not.
Response whole_field(std::string_view label, double& value, float speed, std::pair<double, double> range);
// Three fields over x, y and z with the axis stripes; true when any changed.
bool drag_vec3(std::string_view label, float values[3], float speed);
// The field width drag_vec3 gives each axis in an area `available` wide.
float vec3_field_width(float available, float item_spacing);

// A 32 x 18 switch; `changed` is set in the frame the value flipped.
Response toggle_switch(bool& value, std::string_view label);

// Two segments; true when a click changed `index` this frame.
bool segmented_text(int& index, std::string_view first, std::string_view second);

// Channel-wise mix of two colours, rounded and clamped.
Rgba mix_colour(Rgba a, Rgba b, float t);

}  // namespace hv::ui
