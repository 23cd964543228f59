#include "code/syntax/highlight_code.h"

#include "code/syntax/code_scanner.h"
#include "code/syntax/data_highlight.h"

namespace hv::code {

HighlightRuns highlight_runs(std::string_view text, CodeLanguage language) {
  if (const LanguageRules* rules = language_rules(language)) return tokenize_code(text, *rules);
  switch (language) {
    case CodeLanguage::Json:
      return json_runs(text);
    case CodeLanguage::Toml:
      return toml_runs(text);
    case CodeLanguage::Markdown:
      return markdown_runs(text);
    default:
      return {};
  }
}

CodeLayoutJob highlight_code(std::string_view text, CodeLanguage language, const SyntaxPalette& palette,
                             ui::Rgba text_colour, CodeFont font, float line_height) {
  CodeLayoutJob job;
  job.line_height = line_height;
  job.text.text.assign(text);
  const HighlightRuns runs = highlight_runs(text, language);
  std::vector<ui::RichRun>& sections = job.text.runs;
  sections.reserve(runs.size() * 2 + 1);
  const auto format = [&](ui::Rgba colour, bool italics) {
    ui::RichFormat f;
    f.family = font.family;
    f.size = font.size;
    f.colour = colour;
    f.italics = italics;
    return f;
  };
  const ui::RichFormat plain = format(text_colour, false);
  std::size_t emitted = 0;
  for (const HighlightRun& run : runs) {
    if (run.start < emitted) continue;
    if (run.start > emitted) sections.push_back({emitted, run.start, plain});
    if (run.end > run.start)
      sections.push_back({run.start, run.end, format(palette[palette_slot(run.kind)], is_italic(run.kind))});
    emitted = std::max(emitted, run.end);
  }
  if (emitted < text.size()) sections.push_back({emitted, text.size(), plain});
  return job;
}

}  // namespace hv::code
