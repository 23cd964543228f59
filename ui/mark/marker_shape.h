#pragma once
// The kit's one marker painter: a small filled shape that tells writers
// apart, chosen by kind (0-7), fitting a circle of the given diameter.

#include <cstdint>

#include "ui/kit/kit.h"
#include "ui/theme/theme.h"

namespace hv::ui {

void paint_marker(ImDrawList* painter, ImVec2 centre, float size, uint8_t kind, Rgba colour);

}  // namespace hv::ui
