#pragma once
// The four-colour G of the Google button, drawn from its path texts every
// frame: a reader of the few path commands the mark uses, which flattens a
// path into a polygon, and a fan from the polygon's centroid.

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

struct PathPoint {
  float x = 0, y = 0;
  bool operator==(const PathPoint&) const = default;
};

// A command letter or a number.
using PathToken = std::variant<char, float>;

std::vector<PathToken> path_tokens(std::string_view text);

// The polygon of a path: each cubic as eight points, each line, move and
// close as one; at most 4,000 steps.
std::vector<PathPoint> flatten_path(std::string_view text);

struct MarkPart {
  std::string_view path;
  ui::Rgba colour;
};
// Red, blue, yellow and green, in the 48-unit box, y down.
std::span<const MarkPart, 4> google_mark_parts();

// The fan's vertices: the centroid, then the points in order.
std::vector<PathPoint> fan_vertices(std::span<const PathPoint> polygon);

// One path filled in `colour`, each unit point at origin + point × scale.
void path_mark(ImDrawList* painter, std::string_view text, ui::Rgba colour, ImVec2 origin, float scale);

// The mark scaled into the square `box`.
void google_mark(ImDrawList* painter, const ui::Rect& box);

}  // namespace hv::player
