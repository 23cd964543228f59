#pragma once
// A file's text as the kit's rich text: the language's runs in their
// palette colours (comments in italics), the text between them in the
// caller's text colour, all in one font and line height, never wrapped.

#include <limits>
#include <string_view>

#include "code/syntax/highlight_run.h"
#include "code/text/language.h"
#include "ui/fonts/font_faces.h"
#include "ui/widgets/rich_text.h"

namespace hv::code {

struct CodeFont {
  ui::FontFamily family = ui::FontFamily::Monospace;
  float size = 13;
};

// Sections over the whole text; every section has the font, and rows are
// `line_height` high. The wrap width is unlimited.
struct CodeLayoutJob {
  ui::RichText text;
  float line_height = 0;
  float wrap_width = std::numeric_limits<float>::infinity();
};

// The highlighter of one line of a language; none for Plain Text.
LineHighlighter line_highlighter(CodeLanguage language);
// The runs of a text in its language; Plain Text has none.
HighlightRuns highlight_runs(std::string_view text, CodeLanguage language);

CodeLayoutJob highlight_code(std::string_view text, CodeLanguage language, const SyntaxPalette& palette,
                             ui::Rgba text_colour, CodeFont font, float line_height);

}  // namespace hv::code
