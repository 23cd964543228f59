// Fuzz target for the Markdown view: any text (a model's chat reply) is
// parsed into blocks, measured and drawn into an area whose width the first
// two bytes set (little-endian, in points), through the toolkit on the CPU.
// Nothing may end the program, the toolkit's own checks included.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "ui/markdown/markdown_view.h"
#include "ui/tests/headless_pass.h"

namespace ui = hv::ui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static ui::test::HeadlessUi* headless = new ui::test::HeadlessUi();
  const float width = static_cast<float>(data[0] | (data[1] << 8));
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::vector<ui::MarkdownBlock> blocks = ui::parse_markdown(text);
  const float natural = ui::markdown_natural_width(blocks);
  fuzz::check(!std::isnan(natural) && natural >= 0);
  headless->pass([&] {
    // One area for every text: its kept blocks are replaced, not added to.
    const ui::ParsedMarkdown parsed = ui::markdown_blocks(text, true);
    fuzz::check(parsed.blocks->size() == blocks.size() && parsed.shapes->size() == blocks.size());
    ui::draw_markdown_blocks(parsed, width, ui::chat_markdown_style());
    fuzz::check(std::isfinite(ImGui::GetItemRectSize().y));
  });
  return 0;
}
