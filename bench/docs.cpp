// The Docs pages: building the pages and the index from both built-in texts
// against libcmark's parse of the same texts in the same run (goal: at most
// 1x cmark's time), and a two-word search over the whole index, recomputed
// every time (goal: under 1 ms). The last lines give the figures.

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_size.h"
#include "bench/figures.h"
#include "editor/docs/docs_pages.h"
#include "editor/docs/docs_texts.h"

namespace editor = hv::editor;

namespace {

void BM_BuildDocsPages(benchmark::State& state) {
  for (auto _ : state) {
    editor::DocsView view = editor::build_docs_pages();
    benchmark::DoNotOptimize(view.index.data());
  }
}

void BM_CmarkParse(benchmark::State& state) {
  for (auto _ : state) {
    for (std::string_view text : {editor::docs_guide_text(), editor::docs_reference_text()}) {
      cmark_node* root = cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT);
      benchmark::DoNotOptimize(root);
      cmark_node_free(root);
    }
  }
}

void BM_SearchWholeIndex(benchmark::State& state) {
  editor::DocsView view = editor::build_docs_pages();
  bool flip = false;
  for (auto _ : state) {
    // Two texts in turn, so the cached hits never answer.
    view.search_text = flip ? "terrain paint" : "script input";
    flip = !flip;
    benchmark::DoNotOptimize(editor::search_docs(view).data());
  }
}

BENCHMARK(BM_BuildDocsPages)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_SearchWholeIndex)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) {
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    const std::size_t bytes = editor::docs_guide_text().size() + editor::docs_reference_text().size();
    std::printf("texts: %.1f KB\n", static_cast<double>(bytes) / 1024.0);
    if (figures.ms("BM_CmarkParse") > 0)
      std::printf("pages and index / cmark's parse: %.2fx (goal at most 1x)\n",
                  figures.ms("BM_BuildDocsPages") / figures.ms("BM_CmarkParse"));
    std::printf("search over the whole index: %.3f ms (goal under 1 ms)\n", figures.ms("BM_SearchWholeIndex"));
  });
}
