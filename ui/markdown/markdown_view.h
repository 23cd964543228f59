#pragma once
// Markdown shown as a column of widgets: the parsed blocks kept per UI area
// so that a text that does not change is parsed once, the width the text
// takes unwrapped, and the blocks drawn into a width.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/markdown/markdown_blocks.h"
#include "ui/markdown/markdown_inline.h"

namespace hv::ui {

struct ParsedMarkdown {
  std::shared_ptr<const std::vector<MarkdownBlock>> blocks;
  // Per block, a hash of what its size depends on, made with the blocks.
  std::shared_ptr<const std::vector<uint64_t>> shapes;
  uint64_t text_hash = 0;
  float natural_width = 0;  // NaN while not measured
};

// SipHash-1-3 with zero keys over the text's bytes and one byte 0xFF.
uint64_t markdown_text_hash(std::string_view text);

// The blocks of `text` for the current UI area (its id scope): parsed again
// only when the text's hash differs from the stored one. With `measure`, a
// natural width not yet known is measured and stored.
ParsedMarkdown markdown_blocks(std::string_view text, bool measure);

// The look natural widths are measured in: chat messages at 13 points.
MarkdownStyle chat_markdown_style();

// The widest block unwrapped at 13 points; infinite with code or a table.
float markdown_natural_width(const std::vector<MarkdownBlock>& blocks);

// Space above `block` when it follows `previous`.
float markdown_space_above(const MarkdownBlock& previous, const MarkdownBlock& block);

// The lines one after another, each scanned for inline markup, joined by
// line feeds; `wrap` may be infinite.
RichLayout layout_markdown_lines(const std::vector<std::string>& lines, float size, const MarkdownStyle& style,
                                 float wrap);

// Draws the blocks top to bottom no wider than `width` and moves the layout
// past them. The sizes blocks took are kept for the area, so that a block
// outside the visible part is passed over; a new text keeps the sizes of
// the blocks whose shape did not change.
void draw_markdown_blocks(const ParsedMarkdown& parsed, float width, const MarkdownStyle& style);

}  // namespace hv::ui
