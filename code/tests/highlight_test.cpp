// The highlighter's runs for each language, as "text/kind" pieces, and the
// sections highlight_code makes of them.

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "code/syntax/code_scanner.h"
#include "code/syntax/data_highlight.h"
#include "code/syntax/highlight_code.h"

namespace hv::code {
namespace {

// Indexed by the numeric value of HighlightKind, so the order here must follow the enum's. A new
// kind needs its name at the same position: with too few names the array's tail is null pointers,
// and building a string from one is undefined.
constexpr std::array<const char*, 17> kKindNames = {"kw", "str",   "esc",  "num",  "com",   "doc",
                                                    "fn", "mac",   "type", "prop", "const", "attr",
                                                    "op", "punct", "head", "emph", "sect"};

// Every run as its text, a slash and its kind, joined by spaces.
std::string runs_text(std::string_view text, CodeLanguage language) {
  // Text that gets no run leaves no trace in the result, so "a -- b" gives just "-- b/com", and an
  // empty result means that nothing was highlighted. Offsets are not shown either; the boundary
  // test further down checks those.
  std::string out;
  for (const HighlightRun& r : highlight_runs(text, language)) {
    if (!out.empty()) out += ' ';
    // A run is a half-open byte range into `text`, while substr wants a length, hence end minus
    // start. In "a -- b" the comment is 2 to 6, so four bytes are taken from 2.
    out += std::string(text.substr(r.start, r.end - r.start)) + "/" + kKindNames[static_cast<std::size_t>(r.kind)];
  }
  return out;
}

// One source text and the exact runs_text output it must give. Both views point at string
// literals, so they outlive the array that holds the case.
struct RunCase {
  CodeLanguage language;
  std::string_view text;
  std::string_view expected;
};

// EXPECT lets the remaining cases run after a mismatch. The source text is streamed because each
// failure is reported at this same line, whichever table it came from.
void expect_runs(std::span<const RunCase> cases) {
  for (const RunCase& c : cases) EXPECT_EQ(runs_text(c.text, c.language), c.expected) << c.text;
}

using L = CodeLanguage;

TEST(Highlight, ProgrammingLanguages) {
  // Plain identifiers get no run, which is why names such as `x` are absent from the expected
  // strings. Operators come one character to a run ("~=" is two), yet an empty "()" is a single
  // constant run, while "(x)" gives two punctuation runs. In the Rhai line a number stops before a
  // double dot, so "1..2" splits into four runs, but "1.0.0" stays whole.
  const RunCase cases[] = {
      // Luau: "--" comments run to the end of the line only; "//" is two operators.
      {L::Luau, "--[[ a\nb", "--[[ a/com"},
      {L::Luau, "a -- b", "-- b/com"},
      {L::Luau, "a // b", "//op //op"},
      {L::Luau, "x ~= nil", "~/op =/op nil/const"},
      {L::Luau, "local function f() end", "local/kw function/kw f/fn ()/const end/kw"},
      {L::Luau, "s = \"a\nb", "=/op \"a/str"},  // an unterminated string stops at the line's end
      {L::Luau, "t.end x", "./punct end/prop"},
      {L::Luau, "'it\\'s'", "'it/str \\'/esc s'/str"},
      // Go: calls, properties, constants and backtick strings.
      {L::Go, "fmt.Println(x)", "./punct Println/fn (/punct )/punct"},
      {L::Go, "s.Len", "./punct Len/prop"},
      {L::Go, "a. b", "./punct"},  // a space after the dot takes the property away
      {L::Go, "MAX", "MAX/const"},
      {L::Go, "`a\\n\nb`", "`a\\n\nb`/str"},
      {L::Go, "var n int = iota", "var/kw int/type =/op iota/const"},
      {L::Go, "\"ab\ncd", "\"ab/str"},
      // Rust: macros, lifetimes, character literals, nesting comments.
      {L::Rust, "println!(\"a\\n\")", "println/mac !/op (/punct \"a/str \\n/esc \"/str )/punct"},
      {L::Rust, "Some(x)", "Some/type (/punct )/punct"},
      {L::Rust, "new()", "new/fn ()/const"},
      {L::Rust, "'a", "'a/attr"},
      {L::Rust, "'a'", "'a'/str"},
      {L::Rust, "'\\''", "'/str \\'/esc '/str"},
      {L::Rust, "/* a /* b */ c */ d", "/* a /* b */ c *//com"},
      {L::Rust, "///x", "///x/doc"},
      {L::Rust, "////x", "////x/com"},
      {L::Rust, "//!x", "//!x/doc"},
      {L::Rust, "/**/ /** d */", "/**//com /** d *//doc"},
      {L::Rust, "\"a\nb\"", "\"a\nb\"/str"},
      {L::Rust, "\"ab\ncd", "\"ab\ncd/str"},
      {L::Rust, "#[derive(Debug)] x", "#[derive(Debug)]/attr"},
      {L::Rust, "#![allow(a)\n]", "#![allow(a)/attr ]/punct"},
      {L::Rust, "\"\\u{1F600}\\x41z\"", "\"/str \\u{1F600}/esc \\x41/esc z\"/str"},
      {L::Rust, "x: u8 = 0x1F_u8;", ":/punct u8/type =/op 0x1F_u8/num ;/punct"},
      {L::Rust, "HashMap::new", "HashMap/type :/punct :/punct"},
      {L::Rust, "T A1 _Foo", "T/type A1/type"},
      // WGSL: "@" attributes.
      {L::Wgsl, "@vertex fn", "@vertex/attr fn/kw"},
      {L::Wgsl, "@ 1", "1/num"},
      {L::Wgsl, "var<uniform> m: mat4x4f;", "var/kw </op uniform/kw >/op :/punct mat4x4f/type ;/punct"},
      // Numbers.
      {L::Rhai, "1..2 2.5e-3 10u32 1.0.0", "1/num ./punct ./punct 2/num 2.5e-3/num 10u32/num 1.0.0/num"},
      {L::Rhai, "let x = this.y", "let/kw =/op this/kw ./punct y/prop"},
  };
  expect_runs(cases);
}

TEST(Highlight, DataLanguages) {
  // A JSON string is a property when a colon follows it, even past a line feed, and a plain string
  // otherwise. A minus sign belongs to the number directly after it: "- 3" highlights only the 3,
  // and the TOML date falls into 1979, -05 and -27. A Markdown heading needs a space after its
  // hashes and seven hashes are too many. A fenced block is one run that includes its closing
  // fence but not the line ending after it.
  const RunCase cases[] = {
      {L::Json, "{\"a\": \"x\\n\", \"n\": -1.5e3, \"t\": true, \"x\": nul}",
       "{/punct \"a\"/prop :/punct \"x/str \\n/esc \"/str ,/punct \"n\"/prop :/punct -1.5e3/num ,/punct \"t\"/prop "
       ":/punct true/const ,/punct \"x\"/prop :/punct }/punct"},
      {L::Json, "{\"k\"\n  : null}", "{/punct \"k\"/prop :/punct null/const }/punct"},
      {L::Json, "[\"ab\n, 1]", "[/punct \"ab/str ,/punct 1/num ]/punct"},
      {L::Json, "- 3", "3/num"},
      {L::Toml, "name = \"x\" # c", "name/prop =/op \"x\"/str # c/com"},
      {L::Toml, "[server] # c", "[server]/sect # c/com"},
      {L::Toml, "  # only", "# only/com"},
      {L::Toml, "\"a=b\" = 1", "\"a=b\"/prop =/op 1/num"},
      {L::Toml, "[a.b\r\nx = 1\r\n", "[a.b/sect x/prop =/op 1/num"},
      {L::Toml, "when = 1979-05-27", "when/prop =/op 1979/num -05/num -27/num"},
      {L::Toml, "p = 'C:\\n' # x", "p/prop =/op 'C:\\n'/str # x/com"},
      {L::Toml, "  1, true, null]", "1/num ,/punct true/const ,/punct ]/punct"},
      {L::Toml, "k = [1, +2] # x", "k/prop =/op [/punct 1/num ,/punct +2/num ]/punct # x/com"},
      {L::Markdown, "## Title", "## Title/head"},
      {L::Markdown, "##Title", ""},
      {L::Markdown, "####### x", ""},
      {L::Markdown, "> quoted", "> quoted/com"},
      {L::Markdown, "1. item", "1./punct"},
      {L::Markdown, "- [a](b)", "-/punct [a]/sect (b)/com"},
      {L::Markdown, "**bold** and _it_", "**bold**/emph _it_/emph"},
      {L::Markdown, "** not", ""},
      {L::Markdown, "`code` x", "`code`/str"},
      {L::Markdown, "a ` b", ""},
      {L::Markdown, "x\n```lua\nlocal # a\n```\ny", "```lua\nlocal # a\n```/str"},
      {L::Markdown, "~~~\nopen", "~~~\nopen/str"},
      {L::Markdown, "  ```\r\na\r\n```\r\n", "```\r\na\r\n```/str"},
  };
  expect_runs(cases);
}

TEST(Highlight, RunsStayOnCharacterBoundariesInMultiByteText) {
  // Several samples put a backslash before a character of two or four bytes. The escape's run has
  // to take in that whole character, or its end would fall between the character's bytes.
  const std::string_view samples[] = {
      "local \xC3\xA9t\xC3\xA9 = \"\xE2\x82\xAC\\\xC3\xA9\" -- \xF0\x9F\x98\x80",
      "fn \xCE\xA9mega() { '\xC3\xA9' }",
      "{\"\xC3\xA9\": \"\\\xF0\x9F\x98\x80\"}",
      "k\xC3\xA9y = '\xC3\xA9' # \xC3\xA9",
      "**\xC3\xA9** [\xC3\xA9](\xC3\xA9) `\xC3\xA9`",
      "\xFF\xFE x = 1",  // bytes that are not UTF-8 are passed over one at a time
  };
  for (std::string_view text : samples) {
    // Each sample goes through each language, not just the one it resembles, since the same quotes
    // and hashes are scanned by different rules. The cast relies on the languages being numbered
    // from 0 without gaps.
    for (int l = 0; l < kCodeLanguageCount; ++l) {
      // Starts again for each language. Runs must come in ascending order without overlap, though
      // one may begin exactly where the last ended.
      std::size_t last_end = 0;
      for (const HighlightRun& r : highlight_runs(text, static_cast<CodeLanguage>(l))) {
        // An empty run is not allowed, even where nothing else would be wrong with it.
        EXPECT_LT(r.start, r.end) << text;
        EXPECT_GE(r.start, last_end) << text;
        // A UTF-8 continuation byte has 10 as its top two bits: 0xA9 & 0xC0 is 0x80, so a boundary
        // there fails, while the lead byte 0xC3 gives 0xC0 and passes. The size is compared first
        // because a run may end at the end of the text, where there is no byte to read.
        for (std::size_t at : {r.start, r.end})
          EXPECT_TRUE(at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
              << text << " language " << l << " at " << at;
        last_end = r.end;
      }
    }
  }
  // Letters beyond ASCII are identifiers whole: é is Alphabetic, Ω Uppercase.
  EXPECT_EQ(runs_text("\xCE\xA9mega(", L::Go), "\xCE\xA9mega/fn (/punct");
  // Capitals beyond ASCII count as capitals, so this word is a constant just as "MAX" is.
  EXPECT_EQ(runs_text("\xC3\x89T\xC3\x89", L::Go), "\xC3\x89T\xC3\x89/const");
  EXPECT_EQ(runs_text("x\xD9\xA3 = 1", L::Luau), "=/op 1/num") << "an Arabic-Indic digit continues an identifier";
}

// ASCII is classed by the scanner's table, other characters by decoding:
// a word that begins with a letter beyond ASCII takes the kind its ASCII
// twin takes, in a line that mixes both.
TEST(Highlight, WordsClassAlikeWhetherTheyBeginInAsciiOrNot) {
  // Gives the kinds alone, because the twins differ in their letters and byte offsets and only the
  // sequence of kinds can be compared.
  auto kinds = [](std::string_view text, CodeLanguage language) {
    std::string out;
    for (const HighlightRun& r : highlight_runs(text, language))
      out += std::string(kKindNames[static_cast<std::size_t>(r.kind)]) + " ";
    return out;
  };
  // Some literals are split because a hex escape swallows all the hex digits after it: without the
  // break, the "c" after \xA9 would become part of the escape. Both halves of a pair must keep the
  // same capitals, spacing and punctuation.
  const std::pair<std::string_view, std::string_view> twins[] = {
      {"Vec.new(Eagle, 2) -- x", "V\xC3\xA9" "c.new(\xC3\x89" "agle, 2) -- x"},
      {"local MAX = spawn(a.b)", "local \xC3\x89" "AX = \xC3\xA9" "pawn(a.\xC3\xA9)"},
      {"x = Node + y:z(1)", "\xC3\xA9 = \xC3\x89" "ode + \xCF\x89:\xC3\xA9(1)"},
  };
  for (const auto& [ascii, other] : twins) EXPECT_EQ(kinds(other, L::Luau), kinds(ascii, L::Luau)) << ascii;
}

TEST(Highlight, CapitalisationAndScanningRoutines) {
  // Having no small letters is not enough for a constant: "T" and "A1", with a single capital, are
  // types. A word that starts with a small letter or an underscore gets no kind from its capitals.
  const std::pair<std::string_view, std::optional<HighlightKind>> words[] = {
      {"T", HighlightKind::Type},
      {"A1", HighlightKind::Type},
      {"Vec", HighlightKind::Type},
      {"HashMap", HighlightKind::Type},
      {"MAX", HighlightKind::Constant},
      {"MAX_SIZE", HighlightKind::Constant},
      {"foo", std::nullopt},
      {"_Foo", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [word, kind] : words) EXPECT_EQ(classify_capitalized(word), kind) << word;
  // The result is the index just past the closing quote: the quote at 4 is escaped, the one at 6
  // closes, so 7. The last argument says whether a string may run over a line feed. For the
  // unterminated "ab\ncd below, false stops at the line feed, 3, and true goes on to the end of
  // the text, 6.
  EXPECT_EQ(string_end("'ab\\'c' x", 0, '\'', false), 7u);
  EXPECT_EQ(string_end("\"ab\\\ncd\" x", 0, '"', false), 8u) << "an escaped line feed does not end it";
  EXPECT_EQ(string_end("\"ab\ncd", 0, '"', false), 3u);
  EXPECT_EQ(string_end("\"ab\ncd", 0, '"', true), 6u);
  EXPECT_EQ(number_end("1..2", 0), 1u);
  EXPECT_EQ(identifier_end("ab_9-c", 0), 4u);
  HighlightRuns runs;
  push_string_runs(runs, "\"a\\u{41\"", 0, 8, false);
  EXPECT_EQ(runs, (HighlightRuns{
                      {0, 2, HighlightKind::String}, {2, 4, HighlightKind::Escape}, {4, 8, HighlightKind::String}}))
      << "\\u without its } before the end is only \\u";
  // Emptied so that the next comparison sees only the runs of the second call.
  runs.clear();
  push_string_runs(runs, "\"a\\", 0, 3, false);
  EXPECT_EQ(runs, (HighlightRuns{{0, 3, HighlightKind::String}})) << "a final backslash stays in the string";
}

TEST(Highlight, HighlightCodeMakesSectionsInBothPalettes) {
  // The expected colours are read from the same palette that is passed in, so one table serves
  // both themes.
  for (const ui::Theme& theme : {ui::dark_theme(), ui::light_theme()}) {
    const SyntaxPalette palette = syntax_palette(theme);
    const CodeFont font{ui::FontFamily::Monospace, 12.5f};
    const CodeLayoutJob job = highlight_code("local x -- hi\n", L::Luau, palette, theme.text, font, 18);
    EXPECT_EQ(job.text.text, "local x -- hi\n");
    EXPECT_EQ(job.line_height, 18);
    EXPECT_TRUE(std::isinf(job.wrap_width));
    struct Section {
      std::size_t begin, end;
      ui::Rgba colour;
      bool italics;
    };
    // Unlike the runs, the sections cover the whole text: whatever has no run takes the theme's
    // text colour. The plain `x` therefore joins the spaces around it in one section, 5 to 8.
    const Section expected[] = {
        {0, 5, palette[0], false},    // local
        {5, 8, theme.text, false},    // " x "
        {8, 13, palette[4], true},    // the comment, in italics
        {13, 14, theme.text, false},  // the line feed
    };
    // Must stop the test on a mismatch, since the loop below indexes the job's runs by the
    // expected count.
    ASSERT_EQ(job.text.runs.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
      const ui::RichRun& run = job.text.runs[i];
      EXPECT_EQ(run.begin, expected[i].begin) << i;
      EXPECT_EQ(run.end, expected[i].end) << i;
      EXPECT_EQ(run.format.colour, expected[i].colour) << i;
      EXPECT_EQ(run.format.italics, expected[i].italics) << i;
      EXPECT_EQ(run.format.family, ui::FontFamily::Monospace);
      EXPECT_EQ(run.format.size, 12.5f);
      EXPECT_FALSE(run.format.background || run.format.underline || run.format.strike);
    }
    // Doc comments are italic too; headings, emphasis and sections borrow slots.
    const CodeLayoutJob rust = highlight_code("/// d", L::Rust, palette, theme.text, font, 18);
    ASSERT_EQ(rust.text.runs.size(), 1u);
    EXPECT_EQ(rust.text.runs[0].format.colour, palette[5]);
    EXPECT_TRUE(rust.text.runs[0].format.italics);
    // The heading uses slot 0, as keywords do, the emphasis slot 10 of constants, the bracketed
    // link text slot 6 of functions and its target slot 4 of comments. The line feed and the space
    // between them are sections of their own.
    const CodeLayoutJob md = highlight_code("# h\n*e* [s](t)", L::Markdown, palette, theme.text, font, 18);
    std::vector<ui::Rgba> colours;
    for (const ui::RichRun& r : md.text.runs) colours.push_back(r.format.colour);
    EXPECT_EQ(colours,
              (std::vector<ui::Rgba>{palette[0], theme.text, palette[10], theme.text, palette[6], palette[4]}));
  }
  // The palette is the Theme's code colours one to fourteen.
  const SyntaxPalette dark = syntax_palette(ui::dark_theme());
  // Literal values are needed here, because the checks above compare the palette with itself and
  // would pass whatever colours it held.
  EXPECT_EQ(dark[0], (ui::Rgba{0x7A, 0xA7, 0xE6, 0xFF}));
  EXPECT_EQ(dark[13], (ui::Rgba{0xA7, 0xAA, 0xB0, 0xFF}));
  EXPECT_EQ(syntax_palette(ui::light_theme())[6], (ui::Rgba{0x2E, 0x6A, 0x9E, 0xFF}));
}

TEST(Highlight, PlainTextAndEmptyTextGiveOneSectionOrNone) {
  const SyntaxPalette palette = syntax_palette(ui::dark_theme());
  const ui::Rgba text = ui::dark_theme().text;
  // The same words would be split into several sections as Luau; as plain text they stay one, from
  // 0 to the text's 11 bytes.
  const CodeLayoutJob plain = highlight_code("local x = 1", L::PlainText, palette, text, {}, 16);
  ASSERT_EQ(plain.text.runs.size(), 1u);
  EXPECT_EQ(plain.text.runs[0].end, 11u);
  EXPECT_EQ(plain.text.runs[0].format.colour, text);
  for (int l = 0; l < kCodeLanguageCount; ++l)
    EXPECT_TRUE(highlight_code("", static_cast<L>(l), palette, text, {}, 16).text.runs.empty()) << l;
}

}  // namespace
}  // namespace hv::code
