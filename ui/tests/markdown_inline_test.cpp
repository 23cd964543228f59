/*
 * Runs lines of markdown through the inline parser and compares the styled runs that come out. The
 * large case table goes through spans_of, which boils a run down to its text and a few letters and
 * checks size, colour and background on the way. The last test goes one step further, through the
 * layout, to show that lines are parsed one by one. Only that layout is given a live user
 * interface; the parsing runs without one.
 */
#include <gtest/gtest.h>

#include "ui/markdown/markdown_inline.h"
#include "ui/markdown/markdown_view.h"
#include "ui/tests/headless_pass.h"

namespace hv::ui {
namespace {

using test::HeadlessUi;

// The three colours differ, so a run painted with the wrong one fails the comparison.
const MarkdownStyle kInlineStyle{13, {230, 230, 230, 255}, {40, 40, 40, 255}, {90, 90, 90, 255}};

// A run as the tests spell it: its text and the marks of its format,
// b(old) i(talic) s(truck) c(ode) u(nderlined).
struct SpanView {
  std::string text;
  std::string marks;
  bool operator==(const SpanView&) const = default;
};

// GoogleTest picks this up to print a failing run, for example {"bold" b}.
std::ostream& operator<<(std::ostream& out, const SpanView& s) { return out << "{\"" << s.text << "\" " << s.marks << "}"; }

std::vector<SpanView> spans_of(std::string_view line, FontWeight weight = FontWeight::Regular) {
  RichText job;
  append_markdown_inline(job, line, weight, 13, kInlineStyle);
  std::vector<SpanView> out;
  for (const RichRun& run : job.runs) {
    const RichFormat& f = run.format;
    std::string marks;
    // Bold shows only as a font family, and code has a family of its own, so code within bold text
    // is marked c without b.
    if (f.family == FontFamily::FiraSemibold) marks += 'b';
    if (f.italics) marks += 'i';
    if (f.strike) marks += 's';
    if (f.family == FontFamily::Monospace) {
      marks += 'c';
      EXPECT_FLOAT_EQ(f.size, 12.5f);
      EXPECT_EQ(f.background, kInlineStyle.code_fill);
    } else {
      EXPECT_FLOAT_EQ(f.size, 13);
      EXPECT_FALSE(f.background.has_value());
    }
    if (f.underline) marks += 'u';
    EXPECT_EQ(f.colour, kInlineStyle.text);
    // The run's bounds are byte offsets into the job's text, from which the markup is already
    // gone.
    out.push_back({job.text.substr(run.begin, run.end - run.begin), marks});
  }
  return out;
}

TEST(MarkdownInline, Spans) {
  struct Case {
    const char* line;
    std::vector<SpanView> spans;
  };
  // Markers without a partner stay in the text and join their neighbours in one run, as in
  // "**open". In "**a__ b**" the bold ends at "__" and the later "**" is left as text, while
  // "**a__" has no second "**" and stays plain.
  const Case cases[] = {
      {"plain", {{"plain", ""}}},
      {"**bold**", {{"bold", "b"}}},
      {"** not bold**", {{"** not bold**", ""}}},
      {"__bold__ x", {{"bold", "b"}, {" x", ""}}},
      {"**a__ b**", {{"a", "b"}, {" b**", ""}}},
      {"**a__", {{"**a__", ""}}},
      {"**open", {{"**open", ""}}},
      {"*it*", {{"it", "i"}}},
      {"_word_", {{"word", "i"}}},
      {"snake_case_name", {{"snake_case_name", ""}}},
      {"2 * 3 * 4", {{"2 * 3 * 4", ""}}},
      {"*a_b*", {{"a_b", "i"}}},
      {"a *b **c** d* e", {{"a ", ""}, {"b ", "i"}, {"c", "bi"}, {" d", "i"}, {" e", ""}}},
      {"*open", {{"*open", ""}}},
      {"~~gone~~", {{"gone", "s"}}},
      {"~~ x~~", {{"~~ x~~", ""}}},
      {"~~open", {{"~~open", ""}}},
      {"\\*not italic\\*", {{"*not italic*", ""}}},
      {"\\q", {{"\\q", ""}}},
      {"end\\", {{"end\\", ""}}},
      {"`a ** b`", {{"a ** b", "c"}}},
      {"` x `", {{"x", "c"}}},
      {"` `", {{" ", "c"}}},
      {"``a`` x", {{"a", "c"}, {" x", ""}}},
      {"``a`b``", {{"a`b", "c"}}},
      {"`open", {{"`open", ""}}},
      {"**b `c` b**", {{"b ", "b"}, {"c", "c"}, {" b", "b"}}},
      {"[docs](page.md)", {{"docs", "u"}}},
      {"see [docs](page.md) now", {{"see ", ""}, {"docs", "u"}, {" now", ""}}},
      {"[docs](page.md", {{"[docs](page.md", ""}}},
      {"[a [b]](c)", {{"a [b]", "u"}}},
      {"**[x](y)**", {{"x", "bu"}}},
      {"[**x**](y)", {{"**x**", "u"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(spans_of(c.line), c.spans) << c.line;
}

TEST(MarkdownInline, LongerClosingRunClosesCodeSpan) {
  // Two backticks, a, three backticks: the span 'a', then one backtick.
  EXPECT_EQ(spans_of("``a```"), (std::vector<SpanView>{{"a", "c"}, {"`", ""}}));
}

TEST(MarkdownInline, WeightSetsTheFamilyUnlessBold) {
  RichText job;
  append_markdown_inline(job, "x **y**", FontWeight::Medium, 13, kInlineStyle);
  ASSERT_EQ(job.runs.size(), 2u);
  EXPECT_EQ(job.runs[0].format.family, FontFamily::FiraMedium);
  EXPECT_EQ(job.runs[1].format.family, FontFamily::FiraSemibold);
}

TEST(MarkdownInline, MarkupNeverCrossesALine) {
  HeadlessUi ui;
  // The huge wrap width rules out wrapping, so the two rows come from the line feed between the
  // lines.
  const RichLayout layout = layout_markdown_lines({"**a", "b**"}, 13, kInlineStyle, 1e9f);
  EXPECT_EQ(layout.source.text, "**a\nb**");
  for (const RichRun& run : layout.source.runs) EXPECT_EQ(run.format.family, FontFamily::Proportional);
  EXPECT_EQ(layout.rows.size(), 2u);
}

}  // namespace
}  // namespace hv::ui
