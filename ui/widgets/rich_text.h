#pragma once
// Rich text: runs of text, each in its own family, size, colour, background,
// underline, strike-through and slant, laid out one after another and
// wrapped by words at a width.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/response.h"

struct ImDrawList;

namespace hv::ui {

struct RichFormat {
  FontFamily family = FontFamily::Proportional;
  float size = 13;
  Rgba colour{255, 255, 255, 255};
  std::optional<Rgba> background;
  bool underline = false;
  bool strike = false;
  bool italics = false;  // drawn in the family's slanted cut
  // The row height this run asks for; 0 is its size. The glyphs sit in the
  // middle of it.
  float line_height = 0;
  std::optional<Rgba> underline_colour;  // none: the run's colour

  bool operator==(const RichFormat&) const = default;
};

struct RichRun {
  std::size_t begin = 0, end = 0;  // bytes of RichText::text
  RichFormat format;
};

// The text being built; runs cover `text` in order.
struct RichText {
  std::string text;
  std::vector<RichRun> runs;

  void append(std::string_view piece, const RichFormat& format);
};

// One stretch of one run on one row, placed relative to the layout's origin.
struct RichSegment {
  std::size_t run = 0;
  std::size_t begin = 0, end = 0;  // bytes of the text
  float x = 0, width = 0;
};

struct RichRow {
  std::vector<RichSegment> segments;
  float top = 0, height = 0;
  float width = 0;  // without the white space that ends the row
};

struct RichLayout {
  RichText source;
  std::vector<RichRow> rows;
  ImVec2 size{0, 0};
};

// Breaks rows at line feeds and, past `wrap` points, after the last white
// space that fits (inside a word only when the word alone is wider); an
// infinite `wrap` breaks at line feeds only. A row is as high as its
// largest text.
RichLayout layout_rich_text(RichText text, float wrap);
// One run of text in one format, laid out.
RichLayout layout_plain_text(std::string_view text, const RichFormat& format, float wrap);

void paint_rich_text(ImDrawList* painter, const RichLayout& layout, ImVec2 origin);

// The byte of the text whose glyph lies under `point` (relative to the
// layout's origin); none between rows' ends and outside the text.
std::optional<std::size_t> rich_text_byte_at(const RichLayout& layout, ImVec2 point);

// Takes the layout's size from the layout as a label (no clicks) and paints
// it there; returns its rectangle.
Rect rich_label(const RichLayout& layout);

// The byte of the layout's text nearest to `point` (relative to the
// layout's origin): rows by height, characters by their middle.
std::size_t rich_text_offset_at(const RichLayout& layout, ImVec2 point);

// The text the user selected in a label, [begin, end) bytes of its text;
// one label of a context holds a selection at a time.
struct LabelSelection {
  ImGuiID label = 0;
  std::size_t anchor = 0, head = 0;
};
const LabelSelection* label_selection();

// Where a selectable label's text sits in its item: `inset` in from the
// item's top left corner, the item at least `least` large (a frame or a
// marker the caller paints first). With `id` 0 the label's id comes from
// its place; a label that moves while selected (a scrolled or growing list)
// gives one from the id stack instead.
struct LabelPlace {
  ImVec2 inset{0, 0};
  ImVec2 least{0, 0};
  ImGuiID id = 0;
};

// A rich label whose text is selected by dragging over it and copied with
// Ctrl+C; a press elsewhere drops the selection.
Rect selectable_rich_label(const RichLayout& layout, const LabelPlace& place = {});

}  // namespace hv::ui
