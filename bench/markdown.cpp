// Markdown in the UI kit: parsing a ~100 KB document against libcmark's
// parse of the same text in the same run (goal: at most 1x cmark's time),
// and one frame of the cached document (hash, layout, draw into an
// 800-point scroll area; goal: under 2 ms). The last lines give the figures.

#include <benchmark/benchmark.h>

#include <cmark.h>
#include <cstdio>
#include <imgui.h>
#include <map>
#include <string>

#include "bench/bench_size.h"
#include "bench/figures.h"
#include "ui/kit/kit.h"
#include "ui/markdown/markdown_view.h"

namespace {

// A chat reply's mix: headings, paragraphs with inline markup, lists,
// quotes, code and tables, repeated with varying words to the size.
std::string make_markdown(std::size_t target_bytes) {
  // The list must keep sixteen entries, the modulus word() uses, or it would be read past its end.
  // Indices wrap, so word(17) is "entity".
  const char* words[] = {"engine", "entity", "script", "physics", "camera", "terrain", "shader", "player",
                         "quest", "window", "sound", "texture", "render", "scene", "agent", "widget"};
  std::string out;
  auto word = [&](std::size_t i) { return std::string(words[i % 16]); };
  // Size is tested only between sections, so the text ends on a whole section and runs past the
  // target by less than one; a target of zero gives an empty string.
  for (std::size_t s = 0; out.size() < target_bytes; ++s) {
    out += "## Section " + std::to_string(s) + ": the " + word(s) + "\n\n";
    for (int p = 0; p < 3; ++p) {
      for (std::size_t w = 0; w < 40; ++w) {
        const std::size_t k = s * 131 + static_cast<std::size_t>(p) * 17 + w;
        // The tests run in order and the first match wins: k = 143, divisible by both 11 and 13,
        // becomes bold. In section 0, paragraph 0, k equals w, so word 13 is italic, 17 is code,
        // 29 a link and 31 struck through.
        if (k % 11 == 0)
          out += "**" + word(k) + "** ";
        else if (k % 13 == 0)
          out += "*" + word(k) + "* ";
        else if (k % 17 == 0)
          out += "`" + word(k) + "()` ";
        else if (k % 29 == 0)
          out += "[" + word(k) + "](docs/" + word(k) + ".md) ";
        else if (k % 31 == 0)
          out += "~~" + word(k) + "~~ ";
        else
          out += word(k) + " ";
        // Breaks after words 13 and 27 give lines of 14, 14 and 12 words; they are single
        // newlines, so the paragraph stays whole.
        if (w % 14 == 13) out += "\n";
      }
      out += "\n\n";
    }
    for (int i = 0; i < 4; ++i) out += "- the " + word(s + i) + " keeps its **" + word(s + i + 3) + "**\n";
    out += "  - nested " + word(s) + "\n";
    for (int i = 1; i <= 3; ++i) out += std::to_string(i) + ". step with `" + word(s * i) + "`\n";
    out += "\n> A quoted " + word(s) + " line\n> and its _second_ line\n\n";
    out += "```lua\nlocal " + word(s) + " = world.find(\"" + word(s + 1) + "\")\nif " + word(s) +
           " then\n  " + word(s) + ":move(vector(1, 2, 3))\nend\n```\n\n";
    out += "| name | kind | note |\n|---|:-:|---|\n| " + word(s) + " | " + word(s + 1) + " | **" + word(s + 2) +
           "** |\n| " + word(s + 3) + " | " + word(s + 4) + " | `x` |\n\n---\n\n";
  }
  return out;
}

const std::string& document() {
  // Built on the first call and kept until exit, so both parsers and the frame read the same bytes
  // and references to it stay valid.
  static const std::string doc = make_markdown(hv::bench::size<std::size_t>(100u * 1024, 4u * 1024));
  return doc;
}

void BM_KitParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto blocks = hv::ui::parse_markdown(doc);
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// CommonMark has neither tables nor ~~strikethrough~~, so cmark reads those parts of the document
// as plain paragraph text.
void BM_CmarkParse(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    cmark_node* root = cmark_parse_document(doc.data(), doc.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(root);
    // Freed inside the loop because each parse allocates a new tree. The kit's blocks are likewise
    // destroyed at the end of each pass, so both times include the release.
    cmark_node_free(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// A UI context with the kit's fonts and style, no window and no GPU.
class KitContext {
 public:
  KitContext() {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1280, 900};
    io.DeltaTime = 1.0f / 60;
    hv::ui::install_ui_style(hv::ui::dark_theme());
  }
  ~KitContext() {
    // The style is released while its context still exists, the reverse of the constructor's
    // order.
    hv::ui::release_ui_style();
    ImGui::DestroyContext(ctx_);
  }
  // A copy would destroy the same context twice.
  KitContext(const KitContext&) = delete;
  KitContext& operator=(const KitContext&) = delete;

 private:
  ImGuiContext* ctx_;
};

void markdown_frame(const std::string& doc, const hv::ui::MarkdownStyle& style) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({1280, 900});
  ImGui::Begin("chat", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  ImGui::BeginChild("scroll", {800, 800});
  const hv::ui::ParsedMarkdown parsed = hv::ui::markdown_blocks(doc, false);
  hv::ui::draw_markdown_blocks(parsed, 780, style);
  ImGui::EndChild();
  ImGui::End();
  // Ends the frame and builds the draw lists; nothing sends them to a GPU, so the figure covers
  // CPU work alone.
  ImGui::Render();
}

void BM_CachedFrame(benchmark::State& state) {
  const std::string& doc = document();
  KitContext context;
  const hv::ui::MarkdownStyle style = hv::ui::chat_markdown_style();
  markdown_frame(doc, style);  // parses once; every timed frame finds the cache
  for (auto _ : state) markdown_frame(doc, style);
}

// main looks the figures up by these function names, so a rename must be made there too.
BENCHMARK(BM_KitParse)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_CmarkParse)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_CachedFrame)->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) {
  (void)document();
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    std::printf("document: %.1f KB\n", static_cast<double>(document().size()) / 1024.0);
    // Guards the division: without a figure above zero for cmark, no ratio is printed.
    if (figures.ms("BM_CmarkParse") > 0)
      std::printf("parse time / cmark's: %.2fx (goal at most 1x)\n",
                  figures.ms("BM_KitParse") / figures.ms("BM_CmarkParse"));
    std::printf("cached frame: %.3f ms (goal under 2 ms)\n", figures.ms("BM_CachedFrame"));
  });
}
