#include "code/syntax/highlight_code.h"

#include <array>

#include "code/syntax/code_scanner.h"
#include "code/syntax/data_highlight.h"
#include "platform/os/memory_hint.h"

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

void update_highlight_runs(HighlightRuns& runs, std::string_view text, CodeLanguage language, std::size_t start,
                           std::size_t old_end, std::size_t new_end) {
  if (const LanguageRules* rules = language_rules(language))
    retokenize_code(runs, text, *rules, start, old_end, new_end);
  else
    runs = highlight_runs(text, language);
}

namespace {

// The sections of the layout job, made from the runs as they come: the gap
// before a run in the text colour, the run in its kind's colour.
class SectionBuilder final : public RunSink {
 public:
  SectionBuilder(CodeLayoutJob& job, const SyntaxPalette& palette, ui::Rgba text_colour, CodeFont font)
      : sections_(job.text.runs), size_(job.text.text.size()) {
    plain_ = format(font, text_colour, false);
    for (std::size_t k = 0; k < formats_.size(); ++k) {
      const auto kind = static_cast<HighlightKind>(k);
      formats_[k] = format(font, palette[palette_slot(kind)], is_italic(kind));
    }
    // Only the pages written are taken, so room for a section every two
    // bytes costs nothing until it is used. The sections of a large file
    // are tens of megabytes written once: filling them page by page was
    // most of the highlighter's time.
    sections_.reserve(size_ / 2 + 1);
    prefer_large_pages(sections_.data(), sections_.capacity() * sizeof(ui::RichRun));
  }
  void run(std::size_t start, std::size_t end, HighlightKind kind) override {
    if (start < emitted_) return;
    if (start > emitted_) sections_.push_back({emitted_, start, plain_});
    if (end > start) sections_.push_back({start, end, formats_[static_cast<std::size_t>(kind)]});
    emitted_ = end;
  }
  void finish() {
    if (emitted_ < size_) sections_.push_back({emitted_, size_, plain_});
  }

 private:
  static ui::RichFormat format(CodeFont font, ui::Rgba colour, bool italics) {
    ui::RichFormat f;
    f.family = font.family;
    f.size = font.size;
    f.colour = colour;
    f.italics = italics;
    return f;
  }
  std::vector<ui::RichRun>& sections_;
  std::size_t size_;
  std::size_t emitted_ = 0;
  ui::RichFormat plain_;
  std::array<ui::RichFormat, 17> formats_;
};

}  // namespace

CodeLayoutJob highlight_code(std::string_view text, CodeLanguage language, const SyntaxPalette& palette,
                             ui::Rgba text_colour, CodeFont font, float line_height) {
  CodeLayoutJob job;
  job.line_height = line_height;
  job.text.text.assign(text);
  SectionBuilder sections(job, palette, text_colour, font);
  if (const LanguageRules* rules = language_rules(language)) {
    tokenize_code(text, *rules, sections);
  } else {
    for (const HighlightRun& r : highlight_runs(text, language)) sections.run(r.start, r.end, r.kind);
  }
  sections.finish();
  return job;
}

}  // namespace hv::code
