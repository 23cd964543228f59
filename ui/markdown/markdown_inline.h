#pragma once
// The text inside a Markdown block: one line scanned once, left to right,
// into rich-text runs (plain, bold, italic, struck-through, code spans and
// links).

#include <string_view>

#include "ui/widgets/rich_text.h"

namespace hv::ui {

struct MarkdownStyle {
  float size = 13;
  Rgba text;
  Rgba code_fill;  // behind code spans and code blocks
  Rgba rule;       // rules and the quote bar
};

// Appends the runs of `line` (no line feeds) to `job`; markup that does not
// match is shown as typed.
void append_markdown_inline(RichText& job, std::string_view line, FontWeight weight, float size,
                            const MarkdownStyle& style);

}  // namespace hv::ui
