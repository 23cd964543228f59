// What the code view keeps of the current text and brings along edit by
// edit (the lines an edit touched, the highlighting), and the words it
// finds for completion, must equal what reading the whole new text gives:
// random edits in every highlighted language, held against the whole reads
// after each few.

#include <gtest/gtest.h>

#include <random>

#include "code/syntax/code_scanner.h"
#include "code/syntax/highlight_code.h"
#include "code/syntax/line_highlights.h"
#include "code/text/positions.h"
#include "code/view/document_words.h"
#include "code/view/workshop_rules.h"
#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"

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

// The highlighting of every line read afresh.
LineHighlights fresh_highlights(const TextRope& text, CodeLanguage language) {
  LineHighlights h;
  h.build(text, language);
  return h;
}

void expect_highlights_equal(const LineHighlights& got, const TextRope& text, CodeLanguage language,
                             const std::string& why) {
  const LineHighlights want = fresh_highlights(text, language);
  ASSERT_EQ(got.lines(), want.lines()) << why;
  for (std::size_t l = 0; l < want.lines(); ++l) {
    ASSERT_EQ(got.leaves(l), want.leaves(l)) << why << ", line " << l << ": " << text.line_text(l);
    ASSERT_EQ(got.runs(text, l), want.runs(text, l)) << why << ", line " << l;
  }
}

TEST(DocumentEdits, AreKeptWithTheirLinesUntilReloaded) {
  CodeDocument d = CodeDocument::from_file_text("a.luau", "one\ntwo\n", 1, {});
  ASSERT_TRUE(d.edits_since(1).has_value());
  EXPECT_EQ(d.edits_since(1)->first, d.edits_since(1)->second);
  ASSERT_TRUE(d.set_text("one\nthree\n", {}));
  ASSERT_TRUE(d.set_text("zero\none\nthree\n", {}));
  EXPECT_FALSE(d.set_text("zero\none\nthree\n", {})) << "no change, no edit";
  EXPECT_FALSE(d.edit(TextOp().retain(2).insert("r").erase(1).retain(d.text.chars() - 3), {}))
      << "an edit that puts back what it takes changes nothing";
  ASSERT_TRUE(d.edits_since(1));
  ASSERT_EQ(d.edits_since(1)->second - d.edits_since(1)->first, 2);
  EXPECT_EQ(d.edits_since(1)->first->lines, (std::vector<LineChange>{{1, 1, 1, 1}}));
  EXPECT_EQ((d.edits_since(1)->first + 1)->lines, (std::vector<LineChange>{{0, 0, 0, 1}}));
  EXPECT_EQ(d.version, 3u);
  EXPECT_FALSE(d.edits_since(4)) << "a version not reached";
  for (int i = 0; i < 1100; ++i) d.set_text(d.text.str() + "x", {});
  EXPECT_FALSE(d.edits_since(1)) << "only the last edits are kept";
  EXPECT_TRUE(d.edits_since(d.version - 3));
  const uint64_t serial = d.text_serial;
  d.reload_text("from disk\n", 5);
  EXPECT_NE(d.text_serial, serial);
  EXPECT_FALSE(d.edits_since(d.version - 1)) << "a reload is no edit to follow";
  EXPECT_NE(CodeDocument::from_file_text("a.luau", "one\ntwo\n", 1, {}).text_serial,
            CodeDocument::from_file_text("a.luau", "one\ntwo\n", 1, {}).text_serial);
}

std::vector<std::string> lines_of(const TextRope& text) {
  std::vector<std::string> out;
  for (uint64_t l = 0; l < text.lines(); ++l) out.push_back(text.line_text(l));
  return out;
}

TEST(LineChangesOfAnEdit, TurnTheOldLinesIntoTheNewOnes) {
  std::mt19937 rng(11);
  for (std::string_view start : {kStart, std::string_view(""), std::string_view("\n"), std::string_view("é")}) {
    std::string text(start);
    for (int i = 0; i < 300; ++i) {
      // One edit of a few changes, as replace all or a line command makes.
      std::string next = random_edit(text, rng);
      if (rng() % 3 == 0) next = random_edit(next, rng);
      TextOp op = diff_to_text_op(text, next);
      if (i % 10 == 0) {
        // An edit of many parts, as replace all makes: every space a feed.
        op = TextOp();
        uint64_t kept = 0;
        for (const char32_t c : text_chars(text)) {
          if (c == ' ') op.retain(kept).erase(1).insert("\n"), kept = 0;
          else ++kept;
        }
        op.retain(kept);
        next = *apply_text_op(op, text);
      }
      const TextRope before(text), after(next);
      std::vector<std::string> lines = lines_of(before);
      const std::vector<LineChange> changes = line_changes(before, op, after);
      const std::optional<WalkedEdit> walked = walk_edit(text, op);
      ASSERT_TRUE(walked);
      EXPECT_EQ(walked->lines, changes) << "read along the text or looked up, the same";
      EXPECT_EQ(walked->text, next);
      EXPECT_EQ(*apply_text_op(walked->undo, next), text) << "the walk's undo puts the text back";
      for (auto c = changes.rbegin(); c != changes.rend(); ++c) {
        ASSERT_LE(c->first, c->old_last);
        std::vector<std::string> fresh;
        for (uint64_t l = c->new_first; l <= c->new_last; ++l) fresh.push_back(after.line_text(l));
        lines.erase(lines.begin() + std::ptrdiff_t(c->first), lines.begin() + std::ptrdiff_t(c->old_last + 1));
        lines.insert(lines.begin() + std::ptrdiff_t(c->first), fresh.begin(), fresh.end());
      }
      ASSERT_EQ(lines, lines_of(after)) << text << "\n--- became ---\n" << next;
      for (std::size_t k = 1; k < changes.size(); ++k) EXPECT_GT(changes[k].first, changes[k - 1].old_last);
      text = std::move(next);
    }
  }
}

// The whole text's runs cut at its line feeds, in bytes from each line's
// start: what each line's highlighting holds.
std::vector<std::vector<LineRun>> runs_by_line(std::string_view text, const HighlightRuns& runs) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') starts.push_back(i + 1);
  std::vector<std::vector<LineRun>> out(starts.size());
  for (const HighlightRun& r : runs)
    for (std::size_t l = 0; l < starts.size(); ++l) {
      const std::size_t from = starts[l], to = l + 1 < starts.size() ? starts[l + 1] - 1 : text.size();
      const std::size_t a = std::max(r.start, from), b = std::min(r.end, to);
      if (a < b) out[l].push_back({uint32_t(a - from), uint32_t(b - from), r.kind});
    }
  return out;
}

TEST(LineHighlighting, EqualsTheWholeTextsRunsAfterEveryFewEditsInEveryLanguage) {
  for (CodeLanguage language : {CodeLanguage::Luau, CodeLanguage::Rhai, CodeLanguage::Rust, CodeLanguage::Go,
                                CodeLanguage::Wgsl, CodeLanguage::Json, CodeLanguage::Toml, CodeLanguage::Markdown}) {
    std::mt19937 rng(uint32_t(language) + 3);
    CodeDocument d = CodeDocument::from_file_text("a", kStart, 1, {});
    d.language = language;
    LineHighlights h;
    h.build(d.text, language);
    uint64_t seen = d.version;
    for (int i = 0; i < 200; ++i) {
      const int edits = 1 + int(rng() % 3);
      for (int e = 0; e < edits; ++e) d.set_text(random_edit(d.text.str(), rng), {});
      const auto since = d.edits_since(seen);
      ASSERT_TRUE(since);
      for (auto it = since->first; it != since->second; ++it) h.note(it->lines);
      h.settle(d.text);
      seen = d.version;
      expect_highlights_equal(h, d.text, language, "language " + std::to_string(int(language)) + ", edit " + std::to_string(i));
      const std::string text = d.text.str();
      const auto whole = runs_by_line(text, highlight_runs(text, language));
      for (std::size_t l = 0; l < whole.size(); ++l) {
        std::vector<LineRun> mine = h.runs(d.text, l);
        std::erase_if(mine, [](const LineRun& r) { return r.start == r.end; });
        ASSERT_EQ(mine, whole[l]) << "line " << l << " of\n" << text;
      }
      if (HasFailure()) return;
    }
  }
}

// A text of many of the rope's pieces deleted whole and put back, as an
// undo of Ctrl+A and Delete puts it, then edited here and there: its lines
// are read one after another over the pieces, lines that span two of them
// among them, and settle as a fresh reading has them.
TEST(LineHighlighting, AWholeTextPutBackOverManyPiecesSettlesAsAFreshReading) {
  std::string big;
  for (int i = 0; i < 40; ++i) big += kStart;
  for (CodeLanguage language : {CodeLanguage::Luau, CodeLanguage::Rust, CodeLanguage::Json, CodeLanguage::Markdown}) {
    std::mt19937 rng(uint32_t(language) + 11);
    CodeDocument d = CodeDocument::from_file_text("a", big, 1, {});
    d.language = language;
    LineHighlights h;
    h.build(d.text, language);
    const auto follow = [&](const std::string& next) {
      const uint64_t was = d.version;
      d.set_text(next, {});
      const auto since = d.edits_since(was);
      ASSERT_TRUE(since);
      for (auto it = since->first; it != since->second; ++it) h.note(it->lines);
      h.settle(d.text);
    };
    const std::string why = "language " + std::to_string(int(language));
    follow("");
    expect_highlights_equal(h, d.text, language, why + ", deleted");
    follow(big);
    expect_highlights_equal(h, d.text, language, why + ", put back");
    for (int i = 0; i < 10; ++i) {
      follow(random_edit(d.text.str(), rng));
      expect_highlights_equal(h, d.text, language, why + ", edit " + std::to_string(i));
    }
    if (HasFailure()) return;
  }
}

// Replace All changes many places at once, lines coming and going at each,
// over far more lines than one of the list's blocks holds: the lines
// settle as a fresh reading has them.
TEST(LineHighlighting, AReplaceOfManyPlacesAtOnceSettlesAsAFreshReading) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "local a = 1\nx = [[\n]] y = \"a\"\n";
  CodeWorkspace ws;
  ws.documents.push_back(CodeDocument::from_file_text("a.luau", text, 1, {}));
  ws.current = 0;
  CodeDocument& d = ws.documents[0];
  LineHighlights h;
  h.build(d.text, CodeLanguage::Luau);
  const struct {
    const char* query;
    const char* replacement;
  } replaces[] = {{"local", "local\n--[[\n]]"}, {"[[\n", "[["}, {"a", "bb"}, {"\n", ""}};
  for (const auto& r : replaces) {
    const uint64_t was = d.version;
    ws.find.query = r.query;
    ws.find.replacement = r.replacement;
    ws.replace_all();
    ASSERT_GT(d.version, was) << r.query;
    for (auto it = d.edits_since(was)->first; it != d.edits_since(was)->second; ++it) h.note(it->lines);
    h.settle(d.text);
    expect_highlights_equal(h, d.text, CodeLanguage::Luau, std::string("replacing ") + r.query);
  }
}

TEST(LineHighlighting, AnOpenedCommentRunsToTheEndAndItsCloseSettlesAgain) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "let v" + std::to_string(i) + " = 1;\n";
  CodeDocument d = CodeDocument::from_file_text("a.rs", text, 1, {});
  LineHighlights h;
  h.build(d.text, CodeLanguage::Rust);
  auto follow = [&](std::string next) {
    const uint64_t was = d.version;
    d.set_text(next, {});
    for (auto it = d.edits_since(was)->first; it != d.edits_since(was)->second; ++it) h.note(it->lines);
    h.settle(d.text);
  };
  follow(text.substr(0, text.find("let v10")) + "/*" + text.substr(text.find("let v10")));
  expect_highlights_equal(h, d.text, CodeLanguage::Rust, "opened");
  ASSERT_EQ(h.runs(d.text, 49).size(), 1u);
  EXPECT_EQ(h.runs(d.text, 49)[0].kind, HighlightKind::Comment) << "the comment reaches the last line";
  std::string closed = d.text.str();
  closed.insert(closed.find("let v12"), "*/");
  follow(closed);
  expect_highlights_equal(h, d.text, CodeLanguage::Rust, "closed");
  EXPECT_NE(h.runs(d.text, 49)[0].kind, HighlightKind::Comment);

  // A JSON key whose colon waits on a later line is a key; a colon taken
  // away, over a blank line, makes it a string again.
  CodeDocument json = CodeDocument::from_file_text("a.json", "{\"k\"\n\n  : 1}\n", 1, {});
  LineHighlights j;
  j.build(json.text, CodeLanguage::Json);
  EXPECT_EQ(j.runs(json.text, 0)[1].kind, HighlightKind::Property);
  json.set_text("{\"k\"\n\n  , 1}\n", {});
  j.note(json.edits.back().lines);
  j.settle(json.text);
  EXPECT_EQ(j.runs(json.text, 0)[1].kind, HighlightKind::String);
}

TEST(DocumentWords, MatchTheWholeTextsWordsAfterEveryEdit) {
  std::mt19937 rng(5);
  std::string text(kStart);
  const std::string_view prefixes[] = {"wo", "Wo", "va", "lo", "en", "éé", "x", "vec", "zz"};
  for (int i = 0; i < 300; ++i) {
    text = random_edit(text, rng);
    // Long enough that words are cut where the rope's pieces end.
    const std::string padded = std::string(3000 + std::size_t(i) * 7, 'w') + " " + text;
    const TextRope rope(padded);
    for (std::string_view prefix : prefixes) {
      // The whole text's words that match, in order of first appearance.
      std::vector<std::string> want;
      std::size_t line = 0;
      while (line <= padded.size()) {
        std::size_t feed = padded.find('\n', line);
        if (feed == std::string::npos) feed = padded.size();
        for (std::string_view w : completion_words(std::string_view(padded).substr(line, feed - line))) {
          std::string lower(w), key(prefix);
          for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
          for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
          if (w != prefix && lower.starts_with(key) && std::find(want.begin(), want.end(), w) == want.end())
            want.emplace_back(w);
        }
        line = feed + 1;
      }
      EXPECT_EQ(matching_words(rope, prefix, 1000), want) << "edit " << i << ", prefix " << prefix << ":\n" << text;
      if (want.size() > 2) { EXPECT_EQ(matching_words(rope, prefix, 2), std::vector(want.begin(), want.begin() + 2)); }
    }
    if (HasFailure()) return;
  }
}

TEST(DocumentWords, KeptForTheKeystrokesOfAWordTheyEqualAWholeLook) {
  std::mt19937 rng(9);
  CodeDocument d = CodeDocument::from_file_text("a.luau", std::string(kStart) + "wordy wore worm\nworld wo\n", 1, {});
  CompletionWords kept;
  const std::string_view letters[] = {"w", "o", "r", "d", "y", "x", "W", "é"};
  for (int i = 0; i < 400; ++i) {
    // Mostly letters typed at the caret; now and then a feed, a jump or a
    // character taken away.
    const uint64_t n = d.text.chars();
    const int what = int(rng() % 20);
    if (what == 0) d.head = rng() % (n + 1);
    const uint64_t at = std::min(d.head, n);
    if (what == 1) d.edit(replacing(n, at, at, "\n"), {}), d.head = at + 1;
    else if (what == 2 && at > 0) d.edit(replacing(n, at - 1, at, ""), {}), d.head = at - 1;
    else d.edit(replacing(n, at, at, letters[rng() % std::size(letters)]), {}), d.head = at + 1;
    d.anchor = d.head;
    const WordBefore before = word_before_caret(d);
    if (text_chars(before.prefix).size() < 2) continue;
    for (std::size_t limit : {std::size_t(3), std::size_t(100)})
      ASSERT_EQ(kept.matching(d, before.prefix, limit), matching_words(d.text, before.prefix, limit))
          << "keystroke " << i << ", prefix " << before.prefix << ":\n" << d.text;
  }
}

TEST(DocumentWords, CompletionFromTheRopeEqualsCompletionFromTheText) {
  const std::string text = "speed speedy Speedometer spend\nsp\nlocal spawned = spawn()\n";
  const TextRope rope(text);
  const std::vector<ApiEntry> api = {{"spawn", "spawn(prefab)", "function"}, {"speed", "", "property"}};
  for (uint64_t caret : {uint64_t(33), uint64_t(2), uint64_t(13)}) {
    const WordBefore before = word_before(text, caret);
    for (bool explicit_request : {false, true})
      for (CodeLanguage language : {CodeLanguage::Luau, CodeLanguage::PlainText}) {
        const auto want = local_completions(text, caret, language, api, explicit_request);
        const auto got = completion_list(before, language, api, explicit_request,
                                         matching_words(rope, before.prefix, kMaxCompletions + api_matches(before.prefix, language, api)));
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
  CodeDocument d = CodeDocument::from_file_text("scripts/a.luau", "local a = 1\nlocal b = 2\n", 1, {});
  refresh_text_caches(view, d);
  std::mt19937 rng(3);
  for (int i = 0; i < 100; ++i) {
    // One edit or a few between refreshes, as a frame may make.
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) d.set_text(random_edit(d.text.str(), rng), {});
    refresh_text_caches(view, d);
    expect_highlights_equal(view.highlight.lines, d.text, d.language, "edit " + std::to_string(i));
    EXPECT_EQ(view.highlight.of.version, d.version);
  }
  // A file closed and opened again starts at version 1 once more, with what
  // is on disk now: the view reads it anew instead of keeping the old lines.
  CodeDocument first = CodeDocument::from_file_text("scripts/b.luau", "short\n", 1, {});
  refresh_text_caches(view, first);
  CodeDocument again = CodeDocument::from_file_text("scripts/b.luau", "a longer text\nover\nthree lines\n", 1, {});
  refresh_text_caches(view, again);
  expect_highlights_equal(view.highlight.lines, again.text, again.language, "opened again");
  // A reload in place is read anew as well, and so is a change of language.
  again.reload_text("x = 1 -- c\n", 9);
  refresh_text_caches(view, again);
  expect_highlights_equal(view.highlight.lines, again.text, again.language, "reloaded");
  again.language = CodeLanguage::PlainText;
  refresh_text_caches(view, again);
  EXPECT_TRUE(view.highlight.lines.runs(again.text, 0).empty());
}

}  // namespace
}  // namespace hv::code
