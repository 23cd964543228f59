/*
 * Turns formatted runs of UTF-8 into positioned rows, then paints them, maps points back to bytes
 * and lets the user select and copy. Layout measures each character, breaks rows greedily and
 * stores segments that refer to the source text by run index and byte range, which is why a layout
 * carries its own source. Painting and hit testing read only that result, so changed text or a
 * changed wrap width needs a new layout. The selectable label adds one piece of state that
 * outlives the frame: a selection slot shared by all such labels.
 */
#include "ui/widgets/rich_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <imgui_internal.h>

#include "platform/text/utf8.h"
#include "ui/widgets/text_layout.h"
#include "platform/text/white_space.h"

namespace hv::ui {

namespace {

// Given to the font as its width limit so that measuring never stops early.
constexpr float kUnlimitedWidth = 1e30f;

// The font a run is drawn in: italics come from the family's slanted cut.
KitFont rich_font(const RichFormat& format) {
  return kit_font(format.italics ? italic_family(format.family) : format.family, format.size);
}

// The height a run claims in its row. A `line_height` below the size has no effect: size 13 with 0
// gives 13, with 20 gives 20.
float row_share(const RichFormat& format) { return std::max(format.size, format.line_height); }

// One decoded character: its run, its bytes in the whole text and its advance in points. Wrapping
// works on indices of these, so a row never breaks inside a character.
struct RichGlyph {
  std::size_t run;
  std::size_t begin, end;
  float advance;
  bool space;
  bool feed;
};

std::vector<RichGlyph> rich_glyphs(const RichText& text) {
  std::vector<RichGlyph> glyphs;
  glyphs.reserve(text.text.size());
  for (std::size_t r = 0; r < text.runs.size(); ++r) {
    const RichRun& run = text.runs[r];
    const KitFont font = rich_font(run.format);
    const float scale = font.font ? run.format.size / font.font->FontSize : 0;
    std::size_t i = run.begin;
    while (i < run.end) {
      char32_t c = 0xFFFD;
      std::size_t n = decode_utf8(text.text, i, c);
      // Step at least one byte, or a position where nothing decodes would hold the loop forever.
      if (n == 0) n = 1;
      const bool feed = c == '\n';
      // The font's advances are for its own size and are scaled to the run's: a 26 point font
      // drawn at 13 halves them. Line feeds, and runs without a font, take no width.
      const float advance = feed || !font.font ? 0 : font.font->GetCharAdvance(static_cast<ImWchar>(c)) * scale;
      glyphs.push_back({r, i, i + n, advance, is_white_space(c), feed});
      i += n;
    }
  }
  return glyphs;
}

// Appends the row made of glyphs [from, to), joining neighbours of the same run into one segment.
// `top` comes from the caller, which reads the new row's height back to place the next one.
void close_rich_row(RichLayout& layout, const std::vector<RichGlyph>& glyphs, std::size_t from, std::size_t to,
                    float top) {
  RichRow row;
  row.top = top;
  float x = 0;
  float inked = 0;
  for (std::size_t g = from; g < to; ++g) {
    const RichGlyph& glyph = glyphs[g];
    // Done before feeds are skipped, so a row holding nothing but its line feed still gets that
    // feed's height.
    row.height = std::max(row.height, row_share(layout.source.runs[glyph.run].format));
    if (glyph.feed) continue;
    if (row.segments.empty() || row.segments.back().run != glyph.run || row.segments.back().end != glyph.begin)
      row.segments.push_back({glyph.run, glyph.begin, glyph.begin, x, 0});
    RichSegment& segment = row.segments.back();
    segment.end = glyph.end;
    segment.width += glyph.advance;
    x += glyph.advance;
    // Trailing white space stays in the segment, where it can be selected, but does not widen the
    // row or the layout.
    if (!glyph.space) inked = x;
  }
  if (row.height == 0 && !layout.source.runs.empty()) {
    // An empty row (two feeds in a row) is as high as the text around it.
    row.height = row_share(layout.source.runs[glyphs[std::min(from, glyphs.size() - 1)].run].format);
  }
  row.width = inked;
  layout.size.x = std::max(layout.size.x, row.width);
  layout.rows.push_back(std::move(row));
}

}  // namespace

// Keeps the runs contiguous and in order. A piece in the same format as the last run extends it,
// and an empty piece adds no run.
void RichText::append(std::string_view piece, const RichFormat& format) {
  if (piece.empty()) return;
  const std::size_t begin = text.size();
  text.append(piece);
  if (!runs.empty() && runs.back().format == format && runs.back().end == begin)
    runs.back().end = text.size();
  else
    runs.push_back({begin, text.size(), format});
}

RichLayout layout_plain_text(std::string_view text, const RichFormat& format, float wrap) {
  RichText job;
  job.append(text, format);
  return layout_rich_text(std::move(job), wrap);
}

RichLayout layout_rich_text(RichText text, float wrap) {
  RichLayout layout;
  layout.source = std::move(text);
  const std::vector<RichGlyph> glyphs = rich_glyphs(layout.source);
  // Empty text gives a layout with no rows and zero size, so readers must not assume a first row.
  if (glyphs.empty()) return layout;

  float top = 0;
  std::size_t row_start = 0;
  std::size_t after_space = 0;  // where the row may break: after white space
  float x = 0;
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const RichGlyph& glyph = glyphs[g];
    if (glyph.feed) {
      close_rich_row(layout, glyphs, row_start, g + 1, top);
      top += layout.rows.back().height;
      row_start = after_space = g + 1;
      x = 0;
      continue;
    }
    // White space never forces a break, so it may hang past `wrap`. Requiring `g > row_start`
    // leaves at least one glyph on every row, even when a single glyph is wider than `wrap`.
    if (!glyph.space && x + glyph.advance > wrap && g > row_start) {
      // With "ab cd" at 10 points a glyph and a wrap of 45, `d` would reach 50; the cut falls
      // after the space, at glyph 3, and the first row is 20 wide without it.
      const std::size_t cut = after_space > row_start ? after_space : g;
      close_rich_row(layout, glyphs, row_start, cut, top);
      top += layout.rows.back().height;
      row_start = after_space = cut;
      x = 0;
      // The start of the word that moved down already takes up room on the new row; in that
      // example `c` puts x at 10 before `d` is added.
      for (std::size_t k = cut; k < g; ++k) x += glyphs[k].advance;
    }
    x += glyph.advance;
    if (glyph.space) after_space = g + 1;
  }
  // Text that ends in a line feed gets one more, empty row, so "a\n" has two.
  if (row_start < glyphs.size() || glyphs.back().feed) close_rich_row(layout, glyphs, row_start, glyphs.size(), top);
  layout.size.y = layout.rows.back().top + layout.rows.back().height;
  return layout;
}

void paint_rich_text(ImDrawList* painter, const RichLayout& layout, ImVec2 origin) {
  const Rect extent{origin, {origin.x + layout.size.x, origin.y + layout.size.y}};
  if (!layout.source.runs.empty() && within_clip(painter, extent))
    note_painted_text(layout.source.text, col32(layout.source.runs.front().format.colour), extent,
                      layout.source.runs.front().format.size);
  for (const RichRow& row : layout.rows) {
    for (const RichSegment& segment : row.segments) {
      const RichFormat& format = layout.source.runs[segment.run].format;
      const KitFont font = rich_font(format);
      // Smaller runs sit on the row's bottom, near the larger text's baseline.
      const float lead = (row_share(format) - format.size) * 0.5f;
      // Measured up from the row's bottom. In a 20 point row, size 13 with `line_height` 20 has a
      // lead of 3.5 and starts at 3.5, centred; size 10 without one starts at 10, on the bottom.
      const float top = origin.y + row.top + row.height - format.size - lead;
      const float left = std::round(origin.x + segment.x);
      const ImVec2 min{left, top};
      const ImVec2 max{left + segment.width, top + format.size};
      if (format.background) painter->AddRectFilled(min, max, col32(*format.background), 2);
      const ImU32 colour = col32(format.colour);
      const char* bytes = layout.source.text.data();
      painter->AddText(font.font, font.size, min, colour, bytes + segment.begin, bytes + segment.end);
      if (format.underline)
        painter->AddLine({min.x, max.y - 0.5f}, {max.x, max.y - 0.5f},
                         format.underline_colour ? col32(*format.underline_colour) : colour, 1);
      if (format.strike) {
        const float middle = std::round(top + format.size * 0.55f) + 0.5f;
        painter->AddLine({min.x, middle}, {max.x, middle}, colour, 1);
      }
    }
  }
}

// Strict hit test: rows and segments are half-open ranges, and a point beside a row's text gives
// none instead of the nearest character. Advances are summed as in layout, so the positions agree
// with the segment widths.
std::optional<std::size_t> rich_text_byte_at(const RichLayout& layout, ImVec2 point) {
  for (const RichRow& row : layout.rows) {
    if (point.y < row.top || point.y >= row.top + row.height) continue;
    for (const RichSegment& segment : row.segments) {
      if (point.x < segment.x || point.x >= segment.x + segment.width) continue;
      const RichFormat& format = layout.source.runs[segment.run].format;
      const KitFont font = rich_font(format);
      const float scale = font.font ? format.size / font.font->FontSize : 0;
      float x = segment.x;
      std::size_t i = segment.begin;
      while (i < segment.end) {
        char32_t c = 0xFFFD;
        std::size_t n = decode_utf8(layout.source.text, i, c);
        if (n == 0) n = 1;
        x += font.font ? font.font->GetCharAdvance(static_cast<ImWchar>(c)) * scale : 0;
        if (point.x < x) return i;
        i += n;
      }
      // Rounding can leave the point just past the summed advances though still within the
      // segment's width; the segment's last byte answers for it.
      return segment.end > segment.begin ? std::optional(segment.end - 1) : std::nullopt;
    }
    return std::nullopt;
  }
  return std::nullopt;
}

Rect rich_label(const RichLayout& layout) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Read before `ItemSize`, which moves the cursor on to the next item.
  const ImVec2 origin = window->DC.CursorPos;
  const ImRect bb(origin, {origin.x + layout.size.x, origin.y + layout.size.y});
  ImGui::ItemSize(layout.size);
  if (ImGui::ItemAdd(bb, 0)) paint_rich_text(window->DrawList, layout, origin);
  return {bb.Min, bb.Max};
}

namespace {

// Width from the segment's start up to byte `to`, measured by the font itself; 0 at or before the
// start.
float segment_prefix_width(const RichLayout& layout, const RichSegment& segment, std::size_t to) {
  const KitFont font = rich_font(layout.source.runs[segment.run].format);
  if (!font.font || to <= segment.begin) return 0;
  const char* bytes = layout.source.text.data();
  return font.font->CalcTextSizeA(font.size, kUnlimitedWidth, 0, bytes + segment.begin, bytes + to).x;
}

// Every label stores its selection under this one key, so a press in one label replaces the
// selection of another.
constexpr ImGuiID kSelectionId = 0x53454c4c;  // "SELL"

}  // namespace

// Unlike `rich_text_byte_at` this always answers: points above, below or beside the text are
// clamped to the nearest row and its ends, so a drag may leave the label and still select.
std::size_t rich_text_offset_at(const RichLayout& layout, ImVec2 point) {
  if (layout.rows.empty()) return 0;
  const RichRow* row = &layout.rows.front();
  for (const RichRow& r : layout.rows)
    if (point.y >= r.top) row = &r;
  if (row->segments.empty()) {
    // An empty row: the line feed that ends the row before it.
    const std::size_t index = static_cast<std::size_t>(row - layout.rows.data());
    // In "a\n\nb" the middle row is empty; the row before it ends at byte 1, so the answer is 2.
    for (std::size_t k = index; k-- > 0;)
      if (!layout.rows[k].segments.empty()) return layout.rows[k].segments.back().end + 1;
    return 0;
  }
  if (point.x <= row->segments.front().x) return row->segments.front().begin;
  for (const RichSegment& segment : row->segments) {
    if (point.x > segment.x + segment.width) continue;
    std::size_t i = segment.begin;
    while (i < segment.end) {
      char32_t c = 0;
      std::size_t n = decode_utf8(layout.source.text, i, c);
      if (n == 0) n = 1;
      const float left = segment.x + segment_prefix_width(layout, segment, i);
      const float right = segment.x + segment_prefix_width(layout, segment, i + n);
      // A character's left half gives the offset before it, its right half the one after. For a
      // character from 10 to 18, x = 13 stays before it and x = 15 passes it.
      if (point.x < (left + right) * 0.5f) return i;
      i += n;
    }
    return segment.end;
  }
  return row->segments.back().end;
}

const LabelSelection* label_selection() { return kit_memory<LabelSelection>(kSelectionId); }

Rect selectable_rich_label(const RichLayout& layout, const LabelPlace& place) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 corner = window->DC.CursorPos;
  const ImVec2 origin{corner.x + place.inset.x, corner.y + place.inset.y};
  const ImVec2 size{std::max(place.least.x, place.inset.x + layout.size.x),
                    std::max(place.least.y, place.inset.y + layout.size.y)};
  const ImGuiID id = place.id != 0 ? place.id : position_id("selectable_label");
  const Response r = interact(id, size, {.click = true, .drag = true, .enabled = true});
  LabelSelection* selection = kit_memory<LabelSelection>(kSelectionId);
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImVec2 local{mouse.x - origin.x, mouse.y - origin.y};
  if (r.hovered) request_cursor(CursorKind::Text);
  // Refers to the last submitted item, so no other item may come between this and `interact`. The
  // press starts an empty selection; dragging then moves only `head`.
  if (ImGui::IsItemActivated()) {
    const std::size_t at = rich_text_offset_at(layout, local);
    selection = set_kit_memory(kSelectionId, LabelSelection{id, at, at});
  } else if (selection && selection->label == id && r.pressed) {
    selection->head = rich_text_offset_at(layout, local);
  } else if (selection && selection->label == id && ImGui::IsMouseClicked(0) && !r.hovered) {
    *selection = {};
  }
  // Comes after the selection update, so a press elsewhere drops the selection even while its
  // label is scrolled out of view.
  if (!r.visible) return r.rect;
  ImDrawList* painter = window->DrawList;
  if (selection && selection->label == id && selection->anchor != selection->head) {
    // A drag towards the start leaves `head` before `anchor`, so the two are put in order first.
    const std::size_t lo = std::min(selection->anchor, selection->head);
    const std::size_t hi = std::max(selection->anchor, selection->head);
    const Rgba mark = ui_theme().accent_soft;
    for (const RichRow& row : layout.rows) {
      for (const RichSegment& segment : row.segments) {
        // The part of the selection inside this segment. Line feeds belong to no segment, so they
        // get no highlight.
        const std::size_t a = std::max(lo, segment.begin), b = std::min(hi, segment.end);
        if (a >= b) continue;
        const float x0 = origin.x + segment.x + segment_prefix_width(layout, segment, a);
        const float x1 = origin.x + segment.x + segment_prefix_width(layout, segment, b);
        painter->AddRectFilled({x0, origin.y + row.top}, {x1, origin.y + row.top + row.height}, col32(mark));
      }
    }
    const ImGuiIO& io = ImGui::GetIO();
    if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false)) {
      // Cut from the source and not from the rows: line feeds in the range are copied, while
      // breaks made by wrapping add nothing.
      const std::string picked = layout.source.text.substr(lo, hi - lo);
      ImGui::SetClipboardText(picked.c_str());
    }
  }
  // Painted after the highlight, which would otherwise cover the text.
  paint_rich_text(painter, layout, origin);
  return r.rect;
}

}  // namespace hv::ui
