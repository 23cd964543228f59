#pragma once
// One line of text placed by an anchor point, and the UTF-8 form of an icon
// code point.

#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::ui {

enum class Align : uint8_t { Left, Centre, Right };

// Lays the text out on one line; x is its left edge, centre or right edge
// by `align` and y its vertical centre. Paints it when it has glyphs and
// returns its rectangle either way.
Rect aligned_text(ImDrawList* painter, float x, float y, Align align, std::string_view text, KitFont font,
                  ImU32 colour);

ImVec2 text_size(std::string_view text, KitFont font);

std::string icon_glyph(char32_t code_point);

// Whether any of the rectangle lies inside the painter's clip: a text
// wholly outside it shows nothing and is not noted as painted.
bool within_clip(const ImDrawList* painter, const Rect& rect);

// A text a pass painted, where and in which colour; kept only while a
// test asks for them.
struct PaintedText {
  std::string text;
  Rgba colour;
  Rect rect;
  float size = 0;
};
// While set, every text painted by the kit's text pieces is appended to `into`.
void trace_painted_texts(std::vector<PaintedText>* into);
void note_painted_text(std::string_view text, ImU32 colour, const Rect& rect, float size);

}  // namespace hv::ui
