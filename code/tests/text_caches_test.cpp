// What the code view keeps of the current text and brings along edit by
// edit (the line table, the highlight runs, the words for completion) must
// equal what reading the whole new text gives: random edits in every
// highlighted language, held against the whole reads after each one.

#include <gtest/gtest.h>

#include <random>

#include "code/syntax/code_scanner.h"
#include "code/syntax/highlight_code.h"
#include "code/text/positions.h"
#include "code/view/document_words.h"
#include "code/view/line_table.h"
#include "code/view/workshop_rules.h"
#include "code/view/workshop_view.h"

namespace hv::code {
namespace {

// Pieces an edit puts in: the tokens that open and close what spans lines
// (block comments, strings, raw strings) and plain words, numbers, feeds
// and multi-byte letters.
constexpr std::string_view kPieces[] = {
    "/*", "*/", "\"", "'", "`", "\\", "\n", "\n\n", " ", "--", "//", "#[", "]", "(", ")", "x", "end", "local ",
    "fn ", "Value", "12.5e3", "é", "日本", "@vertex", "'a", ".", "..", "r#\"", "{", "}", "wordy", "Wordy_2", "\t",
};

std::string random_piece(std::mt19937& rng) {
  std::string out;
  const int n = 1 + int(rng() % 3);
  for (int i = 0; i < n; ++i) out += kPieces[rng() % std::size(kPieces)];
  return out;
}

// A random edit on character boundaries: a removal, an insertion or both.
std::string random_edit(std::string_view text, std::mt19937& rng) {
  const uint64_t n = char_count(text);
  const uint64_t from = n ? rng() % (n + 1) : 0;
  const uint64_t to = std::min<uint64_t>(n, from + (rng() % 3 == 0 ? rng() % 12 : 0));
  return replace_char_range(text, from, to, rng() % 4 == 0 ? "" : random_piece(rng)).text;
}

constexpr std::string_view kStart =
    "local speed = 12 -- units\n"
    "/* a block\n   over lines */ fn main() {\n"
    "    let s = \"text with \\\"escape\\\"\";\n"
    "    print(`tick`, speed)\n"
    "}\n"
    "#[derive(Debug)] struct Wordy_2 { v: u32 }\n"
    "@vertex fn vs() -> vec4f { return vec4f(); }\n"
    "é日本 wordy value Value\n";

void expect_line_tables_equal(const LineTable& got, std::string_view text, const std::string& why) {
  LineTable want;
  build_line_table(want, text);
  EXPECT_EQ(got.starts, want.starts) << why;
  EXPECT_EQ(got.byte_starts, want.byte_starts) << why;
  EXPECT_EQ(got.longest, want.longest) << why;
  EXPECT_EQ(got.total_chars, want.total_chars) << why;
}

TEST(TextSplice, DifferenceKeepsWholeCharactersAndCombinesOverEdits) {
  const struct {
    std::string_view before, after;
    TextSplice want;
  } cases[] = {
      {"abc", "abXc", {0, 2, 2, 3}},
      {"abc", "ac", {0, 1, 2, 1}},
      {"", "new", {0, 0, 0, 3}},
      {"aaa", "aaaa", {0, 3, 3, 4}},  // the first place they differ, however alike the rest
      // é (C3 A9) into è (C3 A8): the splice starts at the character, not at its second byte.
      {"xé", "xè", {0, 1, 3, 3}},
      {"éa", "èa", {0, 0, 2, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(text_difference(c.before, c.after), c.want) << c.before << " -> " << c.after;

  // Whatever the edits, the combined splice leaves alike what is outside it.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> texts{std::string(kStart)};
    std::vector<TextSplice> splices;
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      texts.push_back(random_edit(texts.back(), rng));
      splices.push_back(text_difference(texts[texts.size() - 2], texts.back()));
    }
    const TextSplice all = combine_splices(splices);
    const std::string_view first = texts.front(), last = texts.back();
    ASSERT_LE(all.start, all.old_end);
    ASSERT_LE(all.start, all.new_end);
    ASSERT_EQ(first.size() - all.old_end, last.size() - all.new_end) << round;
    EXPECT_EQ(first.substr(0, all.start), last.substr(0, all.start)) << round;
    EXPECT_EQ(first.substr(all.old_end), last.substr(all.new_end)) << round;
  }
}

TEST(TextSplice, DocumentKeepsItsLastEditsUntilReloaded) {
  CodeDocument d = CodeDocument::from_file_text("a.luau", "one\ntwo\n", 1, {});
  EXPECT_TRUE(d.splices_since(1).has_value());
  EXPECT_TRUE(d.splices_since(1)->empty());
  ASSERT_TRUE(d.set_text("one\nthree\n", {}));
  ASSERT_TRUE(d.set_text("zero\none\nthree\n", {}));
  EXPECT_FALSE(d.set_text("zero\none\nthree\n", {})) << "no change, no splice";
  ASSERT_TRUE(d.splices_since(1));
  ASSERT_EQ(d.splices_since(1)->size(), 2u);
  EXPECT_EQ((*d.splices_since(1))[0], (TextSplice{2, 5, 7, 9}));
  EXPECT_EQ(d.splices_since(2)->size(), 1u);
  EXPECT_FALSE(d.splices_since(4)) << "a version not reached";
  for (int i = 0; i < 20; ++i) d.set_text(d.text + "x", {});
  EXPECT_FALSE(d.splices_since(1)) << "only the last edits are kept";
  EXPECT_TRUE(d.splices_since(d.version - 3));
  const uint64_t serial = d.text_serial;
  d.reload_text("from disk\n", 5);
  EXPECT_NE(d.text_serial, serial);
  EXPECT_FALSE(d.splices_since(d.version - 1)) << "a reload is no edit to follow";
  EXPECT_NE(CodeDocument::from_file_text("a.luau", "one\ntwo\n", 1, {}).text_serial,
            CodeDocument::from_file_text("a.luau", "one\ntwo\n", 1, {}).text_serial);
}

TEST(LineTableUpdate, EqualsTheWholeTableAfterEveryEdit) {
  std::mt19937 rng(11);
  for (std::string_view start : {kStart, std::string_view(""), std::string_view("\n"), std::string_view("é")}) {
    std::string text(start);
    LineTable table;
    build_line_table(table, text);
    for (int i = 0; i < 400; ++i) {
      std::string next = random_edit(text, rng);
      if (next == text) continue;
      const TextSplice splice = text_difference(text, next);
      const uint64_t rows_before = table.starts.size();
      const RowChange rows = update_line_table(table, next, splice);
      expect_line_tables_equal(table, next, "edit " + std::to_string(i) + " of " + std::string(start));
      EXPECT_EQ(rows_before - rows.removed + rows.added, table.starts.size());
      text = std::move(next);
      if (HasFailure()) return;
    }
  }
}

TEST(HighlightUpdate, EqualsTheWholeHighlightAfterEveryEditInEveryLanguage) {
  for (CodeLanguage language : {CodeLanguage::Luau, CodeLanguage::Rhai, CodeLanguage::Rust, CodeLanguage::Go,
                                CodeLanguage::Wgsl, CodeLanguage::Json, CodeLanguage::Markdown}) {
    std::mt19937 rng(uint32_t(language) + 3);
    std::string text(kStart);
    HighlightRuns runs = highlight_runs(text, language);
    for (int i = 0; i < 300; ++i) {
      std::string next = random_edit(text, rng);
      const TextSplice splice = text_difference(text, next);
      update_highlight_runs(runs, next, language, splice.start, splice.old_end, splice.new_end);
      ASSERT_EQ(runs, highlight_runs(next, language))
          << "language " << int(language) << ", edit " << i << ":\n" << text << "\n--- became ---\n" << next;
      text = std::move(next);
    }
  }
}

TEST(HighlightUpdate, AnOpenedCommentRunsToTheEndAndItsCloseSettlesAgain) {
  const LanguageRules& rust = *language_rules(CodeLanguage::Rust);
  std::string text;
  for (int i = 0; i < 50; ++i) text += "let v" + std::to_string(i) + " = 1;\n";
  HighlightRuns runs = tokenize_code(text, rust);
  const std::size_t at = text.find("let v10");
  std::string opened = text;
  opened.insert(at, "/*");
  retokenize_code(runs, opened, rust, at, at, at + 2);
  EXPECT_EQ(runs, tokenize_code(opened, rust));
  EXPECT_EQ(runs.back(), (HighlightRun{at, opened.size(), HighlightKind::Comment})) << "one comment to the end";
  std::string closed = opened;
  const std::size_t close_at = closed.find("let v12");
  closed.insert(close_at, "*/");
  retokenize_code(runs, closed, rust, close_at, close_at, close_at + 2);
  EXPECT_EQ(runs, tokenize_code(closed, rust));

  // A quote ending a line is a character literal only when the next line
  // starts with one: an edit at a line's start changes the line before.
  std::string quotes = "let a = 1;\nlet c = '\nx\n";
  runs = tokenize_code(quotes, rust);
  const std::size_t x = quotes.find('x');
  quotes.insert(x, "'");
  retokenize_code(runs, quotes, rust, x, x, x + 1);
  EXPECT_EQ(runs, tokenize_code(quotes, rust));
}

TEST(DocumentWordsIndex, MatchesTheWholeTextsWordsAfterEveryEdit) {
  std::mt19937 rng(5);
  std::string text(kStart);
  LineTable lines;
  build_line_table(lines, text);
  DocumentWords words;
  words.build(text, lines);
  const std::string_view prefixes[] = {"wo", "Wo", "va", "lo", "en", "éé", "x", "vec", "zz"};
  for (int i = 0; i < 300; ++i) {
    std::string next = random_edit(text, rng);
    if (next == text) continue;
    const RowChange rows = update_line_table(lines, next, text_difference(text, next));
    words.update(next, lines, rows);
    text = std::move(next);
    for (std::string_view prefix : prefixes) {
      // The whole text's words that match, in order of first appearance.
      std::vector<std::string> want;
      std::size_t line = 0;
      while (line <= text.size()) {
        std::size_t feed = text.find('\n', line);
        if (feed == std::string::npos) feed = text.size();
        for (std::string_view w : completion_words(std::string_view(text).substr(line, feed - line))) {
          std::string lower(w), key(prefix);
          for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
          for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
          if (w != prefix && lower.starts_with(key) && std::find(want.begin(), want.end(), w) == want.end())
            want.emplace_back(w);
        }
        line = feed + 1;
      }
      EXPECT_EQ(words.matching(prefix, 1000), want) << "edit " << i << ", prefix " << prefix << ":\n" << text;
      if (want.size() > 2) { EXPECT_EQ(words.matching(prefix, 2), std::vector(want.begin(), want.begin() + 2)); }
    }
    if (HasFailure()) return;
  }
}

TEST(DocumentWordsIndex, CompletionFromTheIndexEqualsCompletionFromTheText) {
  const std::string text = "speed speedy Speedometer spend\nsp\nlocal spawned = spawn()\n";
  LineTable lines;
  build_line_table(lines, text);
  DocumentWords words;
  words.build(text, lines);
  const std::vector<ApiEntry> api = {{"spawn", "spawn(prefab)", "function"}, {"speed", "", "property"}};
  for (uint64_t caret : {uint64_t(33), uint64_t(2), uint64_t(13)}) {
    const WordBefore before = word_before(text, caret);
    for (bool explicit_request : {false, true})
      for (CodeLanguage language : {CodeLanguage::Luau, CodeLanguage::PlainText}) {
        const auto want = local_completions(text, caret, language, api, explicit_request);
        const auto got = completion_list(before, language, api, explicit_request,
                                         words.matching(before.prefix, kMaxCompletions + api_matches(before.prefix, language, api)));
        ASSERT_EQ(got.has_value(), want.has_value()) << caret;
        if (!want) continue;
        EXPECT_EQ(got->start, want->start);
        ASSERT_EQ(got->items.size(), want->items.size()) << caret;
        for (std::size_t i = 0; i < want->items.size(); ++i) EXPECT_EQ(got->items[i].label, want->items[i].label) << caret;
      }
  }
}

TEST(ViewTextCaches, FollowTheDocumentsEditsAndNeverTakeAnotherTextForIt) {
  WorkshopView view;
  const SyntaxPalette palette = syntax_palette(ui::dark_theme());
  CodeDocument d = CodeDocument::from_file_text("scripts/a.luau", "local a = 1\nlocal b = 2\n", 1, {});
  refresh_text_caches(view, d, palette);
  ASSERT_TRUE(view.words.built);
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) {
    // One edit or a few between refreshes, as a frame may make.
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) d.set_text(random_edit(d.text, rng), {});
    refresh_text_caches(view, d, palette);
    expect_line_tables_equal(view.lines, d.text, "edit " + std::to_string(i));
    ASSERT_EQ(view.highlight.runs, highlight_runs(d.text, d.language)) << i;
    EXPECT_EQ(view.lines.version, d.version);
    EXPECT_EQ(view.words.version, d.version);
  }
  // A file closed and opened again starts at version 1 once more, with what
  // is on disk now: the view reads it anew instead of keeping the old lines.
  CodeDocument first = CodeDocument::from_file_text("scripts/b.luau", "short\n", 1, {});
  refresh_text_caches(view, first, palette);
  CodeDocument again = CodeDocument::from_file_text("scripts/b.luau", "a longer text\nover\nthree lines\n", 1, {});
  refresh_text_caches(view, again, palette);
  expect_line_tables_equal(view.lines, again.text, "opened again");
  EXPECT_EQ(view.highlight.runs, highlight_runs(again.text, again.language));
  EXPECT_EQ(view.words.matching("ov", 8), std::vector<std::string>{"over"});
  // A reload in place is read anew as well.
  again.reload_text("x = 1\n", 9);
  refresh_text_caches(view, again, palette);
  expect_line_tables_equal(view.lines, again.text, "reloaded");
}

}  // namespace
}  // namespace hv::code
