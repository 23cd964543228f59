// The code editor's text work on a 100,000-line Luau script: highlight_code
// beside a plain scan of the same text that decodes and classes every
// character (goal: at least 0.2x the scan's speed), finding every "local"
// and replacing them all (goal: each under 10 ms), the replace with the
// highlighting of its lines, a character typed into
// the middle with its lines highlighted again, and every line highlighted
// as a file is when it opens. The last lines give the figures.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_size.h"
#include "bench/figures.h"
#include "bench/own_memory.h"
#include "code/syntax/code_scanner.h"
#include "code/syntax/highlight_code.h"
#include "code/syntax/line_highlights.h"
#include "code/text/find.h"
#include "code/view/document_words.h"
#include "code/workspace/workspace.h"

namespace code = hv::code;

namespace {

// A game script's mix: declarations, calls on tables, strings with escapes
// and accents, numbers, comments and blocks, cycling to the line count.
std::string make_script(std::size_t lines) {
  const char* pattern[] = {
      "local speed_%zu = 4.5e-1 * dt -- how fast the caf\xC3\xA9 door opens",
      "function Enemy.update_%zu(self, dt)",
      "  if self.health <= 0 and not self.dead then",
      "    self.position = vector(1, 2.5, -3) + self.velocity * dt",
      "    print(\"enemy %zu fell\\n\", self.name, 0x1F)",
      "  elseif MAX_HEALTH ~= nil then",
      "    local t = { name = \"na\xC3\xAFve\", count = %zu, flags = {true, false} }",
      "  end",
      "end",
      "",
  };
  std::string out;
  char line[160];
  for (std::size_t i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line, pattern[i % std::size(pattern)], i);
    out += line;
    out += '\n';
  }
  return out;
}

const std::string& script() {
  static const std::string text = make_script(hv::bench::size<std::size_t>(100'000, 1'000));
  return text;
}

void BM_HighlightCode(benchmark::State& state) {
  const std::string& text = script();
  const code::SyntaxPalette palette = code::syntax_palette(hv::ui::dark_theme());
  for (auto _ : state) {
    code::CodeLayoutJob job =
        code::highlight_code(text, code::CodeLanguage::Luau, palette, hv::ui::dark_theme().text, {}, 18);
    benchmark::DoNotOptimize(job.text.runs.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Every character decoded and put in one of the highlighter's classes.
void BM_PlainScan(benchmark::State& state) {
  const std::string& text = script();
  for (auto _ : state) {
    std::size_t classes[4] = {};
    for (std::size_t i = 0; i < text.size();) {
      const code::TextChar ch = code::char_at(text, i);
      const int kind = code::is_identifier_char(ch.c) ? 0 : ch.c == ' ' || ch.c == '\n' ? 1 : ch.c < 0x80 ? 2 : 3;
      ++classes[kind];
      i += ch.len;
    }
    benchmark::DoNotOptimize(classes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_FindAllLocal(benchmark::State& state) {
  const std::string& text = script();
  for (auto _ : state) {
    auto matches = code::find_all_matches(text, "local", false);
    benchmark::DoNotOptimize(matches.data());
  }
}

// A workspace set to replace every "local" with "let".
code::CodeWorkspace replacing_local() {
  code::CodeWorkspace ws;
  ws.current = 0;
  ws.find.query = "local";
  ws.find.replacement = "let";
  return ws;
}

void BM_ReplaceAllLocal(benchmark::State& state) {
  code::CodeWorkspace ws = replacing_local();
  for (auto _ : state) {
    state.PauseTiming();
    ws.documents.assign(1, code::CodeDocument::from_file_text("scripts/big.luau", script(), 1, {}));
    state.ResumeTiming();
    ws.replace_all();
    benchmark::DoNotOptimize(ws.documents[0].text.size());
  }
}

// The same replace with the highlighting of the lines it touched, as the
// Workshop shows it: a change on every few lines of the script.
void BM_ReplaceAllHighlighted(benchmark::State& state) {
  code::CodeWorkspace ws = replacing_local();
  for (auto _ : state) {
    state.PauseTiming();
    ws.documents.assign(1, code::CodeDocument::from_file_text("scripts/big.luau", script(), 1, {}));
    code::CodeDocument& doc = ws.documents[0];
    code::LineHighlights lines;
    lines.build(doc.text, code::CodeLanguage::Luau);
    const uint64_t was = doc.version;
    state.ResumeTiming();
    ws.replace_all();
    for (auto it = doc.edits_since(was)->first; it != doc.edits_since(was)->second; ++it) lines.note(it->lines);
    lines.settle(doc.text);
    benchmark::DoNotOptimize(lines.lines());
  }
}

// One character typed into the middle of the script: the edit of the text,
// its undo point, and the highlighting of the lines it touched.
void BM_TypeIntoTheMiddle(benchmark::State& state) {
  code::CodeDocument doc = code::CodeDocument::from_file_text("scripts/big.luau", script(), 1, {});
  code::LineHighlights lines;
  lines.build(doc.text, code::CodeLanguage::Luau);
  doc.anchor = doc.head = doc.text.line_start(doc.text.lines() / 2).chars + 6;
  for (auto _ : state) {
    doc.edit(code::replacing(doc.text.chars(), doc.head, doc.head, "x"), {});
    doc.anchor = ++doc.head;
    lines.note(doc.edits.back().lines);
    lines.settle(doc.text);
    benchmark::DoNotOptimize(lines.runs(doc.text, doc.text.lines() / 2).data());
  }
}

// The words for local completion of a prefix that few words begin with:
// the whole text is looked through, as it is for a key typed in a word.
void BM_WordsForCompletion(benchmark::State& state) {
  const code::TextRope text(script());
  for (auto _ : state) {
    std::vector<std::string> words = code::matching_words(text, "naz", 8);
    benchmark::DoNotOptimize(words.data());
  }
}

// Every line of the script highlighted, as a file is when it opens.
void BM_HighlightEveryLine(benchmark::State& state) {
  const code::TextRope text(script());
  for (auto _ : state) {
    code::LineHighlights lines;
    lines.build(text, code::CodeLanguage::Luau);
    benchmark::DoNotOptimize(lines.lines());
  }
}

BENCHMARK(BM_HighlightCode)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_FindAllLocal)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_ReplaceAllLocal)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_ReplaceAllHighlighted)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_TypeIntoTheMiddle)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_WordsForCompletion)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_HighlightEveryLine)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

// What an open script holds: its document and its highlighting, measured
// before anything else of the program has run.
double document_memory_mb() {
  const std::size_t before = hv::bench::own_resident_bytes();
  static code::CodeDocument doc = code::CodeDocument::from_file_text("scripts/big.luau", script(), 1, {});
  static code::LineHighlights lines;
  lines.build(doc.text, code::CodeLanguage::Luau);
  return (double(hv::bench::own_resident_bytes()) - double(before)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  (void)script();
  const double held_mb = document_memory_mb();
  return hv::bench::run_with_figures(argc, argv, [held_mb](const hv::bench::Figures& figures) {
    const double mb = static_cast<double>(script().size()) / 1e6;
    const auto lines = std::count(script().begin(), script().end(), '\n');
    std::printf("script: %ld lines, %.1f MB\n", static_cast<long>(lines), mb);
    const double highlight_ms = figures.ms("BM_HighlightCode"), scan_ms = figures.ms("BM_PlainScan");
    if (highlight_ms > 0 && scan_ms > 0) {
      const double highlight = mb / (highlight_ms * 1e-3), scan = mb / (scan_ms * 1e-3);
      std::printf("highlight_code: %.1f MB/s, plain scan: %.1f MB/s, ratio %.2fx (goal at least 0.2x)\n", highlight,
                  scan, highlight / scan);
    }
    std::printf("find all \"local\": %.2f ms (goal under 10 ms)\n", figures.ms("BM_FindAllLocal"));
    std::printf("replace all \"local\": %.2f ms (goal under 10 ms)\n", figures.ms("BM_ReplaceAllLocal"));
    std::printf("one character typed mid-script, with its lines highlighted: %.1f us\n",
                figures.ms("BM_TypeIntoTheMiddle") * 1e3);
    std::printf("every line highlighted (opening the script): %.1f ms\n", figures.ms("BM_HighlightEveryLine"));
    std::printf("words for a completion, looked for through the whole script: %.2f ms\n",
                figures.ms("BM_WordsForCompletion"));
    std::printf("an open script holds %.1f MB (its document and highlighting) for %.1f MB of text (goal at most twice)\n",
                held_mb, mb);
  });
}
