/*
 * Measures and paints single lines of text around an anchor point, and reports painted ones to an
 * optional trace list. Placement and painting share one measured size, so the returned rectangle
 * is where the text goes.
 */
#include "ui/widgets/text_layout.h"

#include <cfloat>
#include <imgui.h>

#include "platform/text/utf8.h"

namespace hv::ui {

ImVec2 text_size(std::string_view text, KitFont font) {
  // Empty text has no width but keeps the font's height, so its rectangle still spans a line.
  if (text.empty()) return {0, font.size};
  return font.font->CalcTextSizeA(font.size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

Rect aligned_text(ImDrawList* painter, float x, float y, Align align, std::string_view text, KitFont font,
                  ImU32 colour) {
  const ImVec2 size = text_size(text, font);
  float left = x;
  // With x = 100 and a width of 40, Centre starts at 80 and Right at 60.
  if (align == Align::Centre) left = x - size.x * 0.5f;
  if (align == Align::Right) left = x - size.x;
  const Rect rect{{left, y - size.y * 0.5f}, {left + size.x, y + size.y * 0.5f}};
  if (!text.empty() && painter) {
    painter->AddText(font.font, font.size, rect.min, colour, text.data(), text.data() + text.size());
    if (within_clip(painter, rect)) note_painted_text(text, colour, rect, font.size);
  }
  return rect;
}

bool within_clip(const ImDrawList* painter, const Rect& rect) {
  // With no clip pushed, the bounds are unlimited.
  const ImVec4& clip = painter->_ClipRectStack.empty() ? ImVec4{-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX}
                                                       : painter->_ClipRectStack.back();
  // Strict comparisons: a rectangle merely touching the clip's edge counts as outside.
  return rect.max.x > clip.x && rect.min.x < clip.z && rect.max.y > clip.y && rect.min.y < clip.w;
}

namespace {
// Not owned: the list must outlive the tracing, and null turns it off.
std::vector<PaintedText>* g_painted = nullptr;
}

void trace_painted_texts(std::vector<PaintedText>* into) { g_painted = into; }

void note_painted_text(std::string_view text, ImU32 colour, const Rect& rect, float size) {
  if (!g_painted) return;
  // Red sits in the lowest byte: 0xFF0000FF unpacks to opaque red.
  const Rgba rgba{static_cast<uint8_t>(colour & 0xFF), static_cast<uint8_t>((colour >> 8) & 0xFF),
                  static_cast<uint8_t>((colour >> 16) & 0xFF), static_cast<uint8_t>(colour >> 24)};
  g_painted->push_back({std::string(text), rgba, rect, size});
}

std::string icon_glyph(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

}  // namespace hv::ui
