#include "code/syntax/highlight_code.h"

#include <array>

#include "code/syntax/code_scanner.h"
#include "code/syntax/data_highlight.h"
#include "platform/os/memory_hint.h"

namespace hv::code {

namespace {

template <CodeLanguage L>
LineState code_line(std::string_view line, LineState in, RunSink& out, LinePeek&) {
  return scan_code_line(line, *language_rules(L), in, out);
}

class RunList final : public RunSink {
 public:
  explicit RunList(HighlightRuns& runs) : runs_(runs) {}
  void run(std::size_t start, std::size_t end, HighlightKind kind) override { runs_.push_back({start, end, kind}); }

 private:
  HighlightRuns& runs_;
};

}  // namespace

LineHighlighter line_highlighter(CodeLanguage language) {
  switch (language) {
    case CodeLanguage::Luau: return code_line<CodeLanguage::Luau>;
    case CodeLanguage::Rhai: return code_line<CodeLanguage::Rhai>;
    case CodeLanguage::Rust: return code_line<CodeLanguage::Rust>;
    case CodeLanguage::Go: return code_line<CodeLanguage::Go>;
    case CodeLanguage::Wgsl: return code_line<CodeLanguage::Wgsl>;
    case CodeLanguage::Json: return json_line;
    case CodeLanguage::Toml: return toml_line;
    case CodeLanguage::Markdown: return markdown_line;
    default: return nullptr;
  }
}

HighlightRuns highlight_runs(std::string_view text, CodeLanguage language) {
  HighlightRuns runs;
  const LineHighlighter line = line_highlighter(language);
  if (!line) return runs;
  runs.reserve(text.size() / 4);
  RunList list(runs);
  highlight_whole(text, line, list);
  return runs;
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
  if (const LineHighlighter line = line_highlighter(language)) highlight_whole(text, line, sections);
  sections.finish();
  return job;
}

}  // namespace hv::code
