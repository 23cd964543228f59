#pragma once
// The content of one toast: the notice's icon in its colour and its text.

#include <string_view>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::player {

// The row laid out from `origin`, the text wrapped at `wrap` points;
// `colour` (the error or the plain notice colour) and `ink` already faded.
// Returns the row's size.
ImVec2 notice_row_size(std::string_view text, float wrap);
void notice_row(ImDrawList* painter, ImVec2 origin, std::string_view text, bool error, ui::Rgba colour, ui::Rgba ink,
                float wrap);

}  // namespace hv::player
