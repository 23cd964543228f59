// The Docs pages: building the pages and the index from both built-in texts
// against libcmark's parse of the same texts in the same run (goal: at most
// 1x cmark's time), and a two-word search over the whole index, recomputed
// every time (goal: under 1 ms), and one frame of the Docs view on the
// longest page in a headless UI pass: its inline runs read, laid out,
// highlighted and its tables measured anew, as every frame does (goal:
// under 4 ms). The last lines give the figures.

#include <benchmark/benchmark.h>
#include <cmark.h>
#include <imgui.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_size.h"
#include "bench/figures.h"
#include "editor/docs/docs_pages.h"
#include "editor/docs/docs_texts.h"
#include "editor/docs_view/docs_panels.h"
#include "shell/ui_root/ui_context.h"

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

// The built-in page with the most text.
std::size_t longest_page(const editor::DocsView& view) {
  std::size_t best = 0, most = 0;
  for (std::size_t i = 0; i < view.pages.size(); ++i) {
    std::size_t bytes = 0;
    for (const editor::DocBlock& b : view.pages[i].blocks) {
      bytes += b.text.size();
      for (const editor::ListItem& item : b.items) bytes += item.text.size();
      for (const std::string& cell : b.header) bytes += cell.size();
      for (const auto& row : b.rows)
        for (const std::string& cell : row) bytes += cell.size();
    }
    if (bytes > most) most = bytes, best = i;
  }
  return best;
}

void BM_LongestPageFrame(benchmark::State& state) {
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {1400, 900};
  io.DeltaTime = 1.0f / 60;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  editor::DocsView view = editor::build_docs_pages();
  const std::size_t page = longest_page(view);
  view.navigate({std::nullopt, page});
  editor::DocsViewFrame frame;
  const hv::ui::Rect region{{0, 34}, {1400, 900}};
  const auto one_frame = [&] {
    ImGui::NewFrame();
    editor::draw_docs_view(view, region, frame);
    ImGui::Render();
  };
  for (int i = 0; i < 3; ++i) one_frame();
  for (auto _ : state) {
    one_frame();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  state.counters["blocks"] = double(view.pages[page].blocks.size());
  state.SetLabel(view.pages[page].title);
  hv::shell::destroy_ui_context(context);
}

BENCHMARK(BM_BuildDocsPages)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_SearchWholeIndex)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_LongestPageFrame)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) {
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    const std::size_t bytes = editor::docs_guide_text().size() + editor::docs_reference_text().size();
    std::printf("texts: %.1f KB\n", static_cast<double>(bytes) / 1024.0);
    if (figures.ms("BM_CmarkParse") > 0)
      std::printf("pages and index / cmark's parse: %.2fx (goal at most 1x)\n",
                  figures.ms("BM_BuildDocsPages") / figures.ms("BM_CmarkParse"));
    std::printf("search over the whole index: %.3f ms (goal under 1 ms)\n", figures.ms("BM_SearchWholeIndex"));
    std::printf("a frame of the longest page: %.3f ms (goal under 4 ms)\n", figures.ms("BM_LongestPageFrame"));
  });
}
