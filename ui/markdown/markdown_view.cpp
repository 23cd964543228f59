/*
 * Parses Markdown into blocks and draws them as a column, keeping two things between frames in
 * memory keyed by the current id scope. markdown_blocks() keeps the parsed blocks with a shape
 * hash for each; draw_markdown_blocks() keeps the size each block took. The result of the first
 * goes to the second, which draws blocks in view or of unknown size and leaves empty space for the
 * rest. The shape hashes carry known sizes over when the text changes. A caller has to come back
 * in the same id scope to find what was kept.
 */
#include "ui/markdown/markdown_view.h"

#include <algorithm>
#include <cmath>
#include <imgui_internal.h>
#include <limits>

#include "ui/markdown/sip_hash.h"
#include "ui/widgets/text_layout.h"

namespace hv::ui {

namespace {

constexpr float kInfinite = std::numeric_limits<float>::infinity();
constexpr float kListIndent = 16;
constexpr float kMarkerBox = 16;
constexpr float kQuoteMargin = 12;
constexpr float kTableColumnGap = 12;
constexpr float kTableRowGap = 4;

float round_to_32nd(float v) { return std::round(v * 32) / 32; }

// A block's text as a label the user selects by dragging; its id comes
// from the block's place in the id stack, so that a selection holds while
// the list it is in scrolls or grows.
void text_label(const RichLayout& layout, LabelPlace place = {}) {
  // The name is the same for each label, so a caller that draws several has to push an id first:
  // the block's index, or the cell's number in a table.
  place.id = ImGui::GetID("text");
  selectable_rich_label(layout, place);
}

// A base of 13 gives 16 for level 1, 14 for level 2 and 13 for deeper levels.
float heading_size(float base, uint8_t level) { return level == 1 ? base + 3 : level == 2 ? base + 1 : base; }

// Measured at a fixed 13 points and not at style.size: the width is stored with the text's hash
// alone, so it could not tell two sizes apart.
float block_natural_width(const MarkdownBlock& block, const MarkdownStyle& style) {
  struct Measure {
    const MarkdownStyle& style;
    float operator()(const MarkdownParagraph& p) const {
      return layout_markdown_lines(p.lines, 13, style, kInfinite).size.x;
    }
    float operator()(const MarkdownHeading& h) const {
      return text_size(h.text, kit_font(FontFamily::FiraSemibold, heading_size(13, h.level))).x;
    }
    float operator()(const MarkdownListItem& l) const {
      return static_cast<float>(l.indent) * kListIndent + kMarkerBox +
             layout_markdown_lines(l.lines, 13, style, kInfinite).size.x;
    }
    float operator()(const MarkdownQuote& q) const {
      return layout_markdown_lines(q.lines, 13, style, kInfinite).size.x + kQuoteMargin;
    }
    float operator()(const MarkdownRule&) const { return 0; }
    float operator()(const MarkdownCode&) const { return kInfinite; }
    float operator()(const MarkdownTable&) const { return kInfinite; }
  };
  return std::visit(Measure{style}, block);
}

void draw_list_item(const MarkdownListItem& item, float width, const MarkdownStyle& style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float gap = round_to_32nd(static_cast<float>(item.indent) * kListIndent);
  // At a width of 300 and an indent of 1 the text wraps at 300 - 16 - 16 = 268; the floor of 40
  // keeps a deep item in a narrow column from a zero or negative wrap.
  const float wrap = std::max(width - gap - kMarkerBox, 40.0f);
  const RichLayout lines = layout_markdown_lines(item.lines, style.size, style, wrap);
  const ImVec2 origin = window->DC.CursorPos;
  const float box_height = 1.3f * style.size;
  const ImVec2 size{gap + kMarkerBox + lines.size.x, std::max(box_height, lines.size.y)};
  if (ImGui::IsRectVisible(origin, {origin.x + size.x, origin.y + size.y})) {
    ImDrawList* painter = window->DrawList;
    const ImVec2 box{origin.x + gap, origin.y};
    // The marker is centred on the height of one line, 16.9 at 13 points, and so stays at the top
    // of an item of several lines.
    const float middle = box.y + box_height * 0.5f;
    const ImU32 ink = col32(style.text);
    if (item.number) {
      // Numbers end at one edge 5 short of the text, so `9.` and `10.` line up at the full stop.
      aligned_text(painter, box.x + kMarkerBox - 5, middle, Align::Right, *item.number,
                   kit_font(FontFamily::Proportional, style.size), ink);
    } else if (item.indent == 0) {
      painter->AddCircleFilled({box.x + 5, middle}, 2, ink);
    } else {
      painter->AddCircle({box.x + 5, middle}, 1.75f, ink, 0, 1);
    }
  }
  text_label(lines, {.inset = {gap + kMarkerBox, 0}, .least = size});
}

void draw_quote(const MarkdownQuote& quote, float width, const MarkdownStyle& style) {
  MarkdownStyle dimmed = style;
  dimmed.text = faded(style.text, 0.75f);
  const RichLayout lines = layout_markdown_lines(quote.lines, style.size, dimmed, width - kQuoteMargin);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->DC.CursorPos;
  const ImVec2 size{kQuoteMargin + lines.size.x, lines.size.y};
  text_label(lines, {.inset = {kQuoteMargin, 0}, .least = size});
  if (!ImGui::IsRectVisible(origin, {origin.x + size.x, origin.y + size.y})) return;
  // The toolkit's lines run half a point in from the given points.
  window->DrawList->AddLine({origin.x + 0.5f, origin.y - 0.5f}, {origin.x + 0.5f, origin.y + size.y - 0.5f},
                            col32(style.rule), 2);
}

// The lines go in as they are, without a scan for inline markup, and as one text, so that a
// selection can run across them.
void draw_code(const MarkdownCode& code, float width, const MarkdownStyle& style) {
  RichText job;
  RichFormat format;
  format.family = FontFamily::Monospace;
  format.size = 12.5f;
  format.colour = style.text;
  for (std::size_t i = 0; i < code.lines.size(); ++i) {
    if (i > 0) job.append("\n", format);
    job.append(code.lines[i], format);
  }
  // The 16 is the inset of 8 on both sides, as the 12 below is 6 above and 6 under the text; a
  // width of 300 wraps at 284.
  const RichLayout text = layout_rich_text(std::move(job), width - 16);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->DC.CursorPos;
  // The frame spans the width whatever the text's own width.
  const ImVec2 size{std::max(width, 16.0f), text.size.y + 12};
  const ImVec2 end{origin.x + size.x, origin.y + size.y};
  if (ImGui::IsRectVisible(origin, end)) window->DrawList->AddRectFilled(origin, end, col32(style.code_fill), 3);
  text_label(text, {.inset = {8, 6}, .least = size});
}

void draw_rule(float width, const MarkdownStyle& style) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = window->DC.CursorPos;
  // The space is taken before the test for visibility, so a rule out of view still moves the
  // layout by 9.
  ImGui::ItemSize({width, 9});
  if (!ImGui::ItemAdd(ImRect(origin, {origin.x + width, origin.y + 9}), 0)) return;
  // The toolkit's lines run half a point in: the rule's centre is 4.5 down.
  window->DrawList->AddLine({origin.x - 0.5f, origin.y + 4}, {origin.x + width - 0.5f, origin.y + 4}, col32(style.rule),
                            1);
}

void append_table_cell(RichText& job, const MarkdownTable& table, std::size_t row, const std::string& cell,
                       const MarkdownStyle& style) {
  const FontWeight weight = row == 0 && table.has_header ? FontWeight::Semibold : FontWeight::Regular;
  append_markdown_inline(job, cell, weight, style.size, style);
}

// The toolkit's tables hold at most IMGUI_TABLE_MAX_COLUMNS columns (and
// end the program beyond them): a wider table is laid out here, cell by
// cell, in the same grid, each row as tall as its tallest cell.
void draw_wide_table(const MarkdownTable& table, std::size_t columns, float column_width, const MarkdownStyle& style) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float pitch = column_width + kTableColumnGap;
  ImGui::BeginGroup();
  float top = origin.y;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const float gap = r == 0 ? 0 : kTableRowGap;
    // The least row height, 16.9 at 13 points and 20.9 with the gap; a taller cell pushes it down
    // in the loop.
    float bottom = top + 1.3f * style.size + gap;
    for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
      ImGui::SetCursorScreenPos({origin.x + static_cast<float>(c) * pitch, top + gap});
      RichText job;
      append_table_cell(job, table, r, table.rows[r][c], style);
      // Unique because c stays below columns, the longest row's length: with 600 columns, cell 2
      // of row 1 is 602.
      ImGui::PushID(static_cast<int>(r * columns + c));
      text_label(layout_rich_text(std::move(job), column_width));
      ImGui::PopID();
      bottom = std::max(bottom, ImGui::GetItemRectMax().y);
    }
    top = bottom;
  }
  // Goes back to cover the whole grid with one empty item: the group then has the table's full
  // size even where rows are short, and the cursor ends below it. The last column has no gap after
  // it, hence the subtraction.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy({static_cast<float>(columns) * pitch - kTableColumnGap, top - origin.y});
  ImGui::EndGroup();
}

void draw_table(const MarkdownTable& table, float width, const MarkdownStyle& style) {
  // Starts at 1 so that a table without rows does not divide by zero below.
  std::size_t columns = 1;
  for (const auto& row : table.rows) columns = std::max(columns, row.size());
  const auto n = static_cast<float>(columns);
  // A width of 300 with 3 columns gives (300 - 24) / 3 = 92 each. With the floor of 40, a table of
  // many columns grows wider than the width given.
  const float column_width = std::max((width - (n - 1) * kTableColumnGap) / n, 40.0f);
  if (columns > IMGUI_TABLE_MAX_COLUMNS) return draw_wide_table(table, columns, column_width, style);
  // Half the column gap on either side of each cell, none outside the
  // table; the row gap goes above every row but the first, since the
  // toolkit's own vertical padding would also pad the table's top and bottom.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {kTableColumnGap / 2, 0});
  const ImGuiTableFlags flags = ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_NoHostExtendX;
  // BeginTable returns false when the table is clipped, and EndTable may only follow a true; the
  // style variable is popped in both cases.
  if (ImGui::BeginTable("halvern-markdown-table", static_cast<int>(columns), flags)) {
    for (std::size_t c = 0; c < columns; ++c)
      ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed, column_width);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      const float gap = r == 0 ? 0 : kTableRowGap;
      ImGui::TableNextRow(0, 1.3f * style.size + gap);
      for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
        ImGui::TableNextColumn();
        // Adds just the gap, as draw_markdown_blocks() has set the vertical item spacing to zero.
        if (gap > 0) ImGui::Dummy({0, gap});
        RichText job;
        append_table_cell(job, table, r, table.rows[r][c], style);
        ImGui::PushID(static_cast<int>(r * columns + c));
        text_label(layout_rich_text(std::move(job), column_width));
        ImGui::PopID();
      }
    }
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

void draw_markdown_block(const MarkdownBlock& block, float width, const MarkdownStyle& style) {
  if (const auto* p = std::get_if<MarkdownParagraph>(&block)) {
    text_label(layout_markdown_lines(p->lines, style.size, style, width));
  } else if (const auto* h = std::get_if<MarkdownHeading>(&block)) {
    RichText job;
    append_markdown_inline(job, h->text, FontWeight::Semibold, heading_size(style.size, h->level), style);
    text_label(layout_rich_text(std::move(job), width));
  } else if (const auto* l = std::get_if<MarkdownListItem>(&block)) {
    draw_list_item(*l, width, style);
  } else if (const auto* q = std::get_if<MarkdownQuote>(&block)) {
    draw_quote(*q, width, style);
  } else if (const auto* c = std::get_if<MarkdownCode>(&block)) {
    draw_code(*c, width, style);
  } else if (std::holds_alternative<MarkdownRule>(block)) {
    draw_rule(width, style);
  } else if (const auto* t = std::get_if<MarkdownTable>(&block)) {
    draw_table(*t, width, style);
  }
}

// A hash of everything a block's size depends on: its kind, its texts and
// their breaks, its level, indent, number or header.
uint64_t block_shape(const MarkdownBlock& block) {
  SipHasher13 hasher;
  auto add_number = [&](uint64_t v) { hasher.write(&v, sizeof v); };
  auto add_text = [&](std::string_view text) {
    add_number(text.size());
    hasher.write(text);
  };
  auto add_lines = [&](const std::vector<std::string>& lines) {
    add_number(lines.size());
    for (const std::string& line : lines) add_text(line);
  };
  add_number(block.index());
  if (const auto* p = std::get_if<MarkdownParagraph>(&block)) add_lines(p->lines);
  if (const auto* h = std::get_if<MarkdownHeading>(&block)) add_text(h->text), add_number(h->level);
  if (const auto* l = std::get_if<MarkdownListItem>(&block)) {
    add_lines(l->lines);
    add_number(l->indent);
    add_text(l->number.value_or("-"));
  }
  if (const auto* q = std::get_if<MarkdownQuote>(&block)) add_lines(q->lines);
  if (const auto* c = std::get_if<MarkdownCode>(&block)) add_lines(c->lines);
  if (const auto* t = std::get_if<MarkdownTable>(&block)) {
    add_number(t->has_header);
    for (const auto& row : t->rows) add_lines(row);
  }
  return hasher.finish();
}

// The sizes blocks took when last drawn at this width and size, for the
// blocks of these shapes; unknown sizes are negative.
struct MarkdownBlockSizes {
  // Sharing ownership keeps the address taken, so an equal pointer in fit_block_sizes() means the
  // same shapes and not a new vector in the old one's place.
  std::shared_ptr<const std::vector<uint64_t>> shapes;
  float width = 0, size = 0;
  std::vector<ImVec2> sizes;
};

// The kept sizes made to fit the blocks of `shapes` at this width and size:
// a block keeps its size where the block at its place has its shape.
void fit_block_sizes(MarkdownBlockSizes& kept, const std::shared_ptr<const std::vector<uint64_t>>& shapes, float width,
                     float size) {
  if (kept.shapes == shapes && kept.width == width && kept.size == size) return;
  std::vector<ImVec2> sizes(shapes->size(), ImVec2{-1, -1});
  // Text wraps differently at another width or size, so then no size is carried over. When a reply
  // of three blocks grows to four and its third changes, the first two keep their sizes and the
  // others are drawn to learn theirs.
  if (kept.shapes && kept.width == width && kept.size == size)
    for (size_t i = 0; i < std::min(sizes.size(), kept.shapes->size()); ++i)
      if ((*kept.shapes)[i] == (*shapes)[i]) sizes[i] = kept.sizes[i];
  kept = {shapes, width, size, std::move(sizes)};
}

}  // namespace

uint64_t markdown_text_hash(std::string_view text) {
  SipHasher13 hasher;
  hasher.write(text);
  const uint8_t end = 0xFF;
  hasher.write(&end, 1);
  return hasher.finish();
}

MarkdownStyle chat_markdown_style() {
  const Theme t = ui_theme();
  // Filled by position: size, text, code fill, rule. The order has to follow the fields of
  // MarkdownStyle, and the 13 has to match the size used in block_natural_width().
  return {13, t.text, t.field_bg, t.border_strong};
}

float markdown_natural_width(const std::vector<MarkdownBlock>& blocks) {
  // A code block or a table is as wide as it is given: nothing else needs a layout.
  for (const MarkdownBlock& block : blocks)
    if (std::holds_alternative<MarkdownCode>(block) || std::holds_alternative<MarkdownTable>(block)) return kInfinite;
  const MarkdownStyle style = chat_markdown_style();
  float widest = 0;
  for (const MarkdownBlock& block : blocks) {
    widest = std::max(widest, block_natural_width(block, style));
  }
  return widest;
}

ParsedMarkdown markdown_blocks(std::string_view text, bool measure) {
  const ImGuiID id = ImGui::GetID("halvern-markdown");
  const uint64_t hash = markdown_text_hash(text);
  ParsedMarkdown made;
  ParsedMarkdown* kept = kit_memory<ParsedMarkdown>(id);
  if (!kept || kept->text_hash != hash) {
    std::vector<MarkdownBlock> blocks = parse_markdown(text);
    std::vector<uint64_t> shapes;
    shapes.reserve(blocks.size());
    // A growing text (a streamed reply) keeps most of its blocks: comparing
    // them costs less than hashing them again.
    const std::vector<MarkdownBlock>* before = kept && kept->blocks ? kept->blocks.get() : nullptr;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const bool same = before && i < before->size() && (*before)[i] == blocks[i];
      shapes.push_back(same ? (*kept->shapes)[i] : block_shape(blocks[i]));
    }
    made.blocks = std::make_shared<const std::vector<MarkdownBlock>>(std::move(blocks));
    made.shapes = std::make_shared<const std::vector<uint64_t>>(std::move(shapes));
    made.text_hash = hash;
    // NaN marks a width not yet measured, as both 0 (no blocks) and infinity (code or a table) are
    // real results.
    made.natural_width = std::numeric_limits<float>::quiet_NaN();
    kept = set_kit_memory(id, made);
    if (!kept) kept = &made;
  }
  // Written through the pointer into the stored entry, so the layout for measuring is done once
  // per text.
  if (measure && std::isnan(kept->natural_width)) kept->natural_width = markdown_natural_width(*kept->blocks);
  // The copy shares ownership of both vectors, so it stays usable after the stored entry is
  // replaced.
  return *kept;
}

// Items of a list stand 2 apart, and 8 where a bulleted item follows a numbered one or the
// reverse, unless either of them is indented.
float markdown_space_above(const MarkdownBlock& previous, const MarkdownBlock& block) {
  if (const auto* item = std::get_if<MarkdownListItem>(&block)) {
    const auto* before = std::get_if<MarkdownListItem>(&previous);
    if (!before) return 8;
    if (item->indent > 0 || before->indent > 0) return 2;
    return item->number.has_value() == before->number.has_value() ? 2 : 8;
  }
  if (const auto* heading = std::get_if<MarkdownHeading>(&block)) return heading->level <= 2 ? 12 : 8;
  return 8;
}

RichLayout layout_markdown_lines(const std::vector<std::string>& lines, float size, const MarkdownStyle& style,
                                 float wrap) {
  RichText job;
  RichFormat feed;
  feed.size = size;
  feed.colour = style.text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) job.append("\n", feed);
    append_markdown_inline(job, lines[i], FontWeight::Regular, size, style);
  }
  return layout_rich_text(std::move(job), wrap);
}

void draw_markdown_blocks(const ParsedMarkdown& parsed, float width, const MarkdownStyle& style) {
  const std::vector<MarkdownBlock>& blocks = *parsed.blocks;
  ImGui::PushID("halvern-markdown-blocks");
  const ImGuiID sizes_id = ImGui::GetID("sizes");
  // Takes over when nothing can be stored: all sizes are then unknown and every block is drawn.
  MarkdownBlockSizes unkept;
  MarkdownBlockSizes* sizes = kit_memory<MarkdownBlockSizes>(sizes_id);
  if (!sizes) sizes = set_kit_memory(sizes_id, MarkdownBlockSizes{});
  if (!sizes) sizes = &unkept;
  // Has to run before the loop, which indexes sizes by block; parsed.shapes needs one entry per
  // block for that.
  fit_block_sizes(*sizes, parsed.shapes, width, style.size);

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::BeginGroup();
  // With no vertical spacing between items, the gaps in the column are just those of
  // markdown_space_above().
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) ImGui::Dummy({0, markdown_space_above(blocks[i - 1], blocks[i])});
    const ImVec2 at = window->DC.CursorPos;
    const ImVec2 known = sizes->sizes[i];
    // A negative height means not yet drawn at this width, so the block is drawn even out of view
    // to learn its size.
    if (known.y >= 0 && !ImGui::IsRectVisible(at, {at.x + known.x, at.y + known.y})) {
      // An empty item of the same size keeps the group's height, so scrolling does not shift the
      // blocks below.
      ImGui::Dummy(known);
      continue;
    }
    ImGui::PushID(static_cast<int>(i));
    draw_markdown_block(blocks[i], width, style);
    ImGui::PopID();
    // The height is how far the cursor moved, which is where the next block's space starts; both
    // values have to be read before another item is placed.
    sizes->sizes[i] = {ImGui::GetItemRectSize().x, window->DC.CursorPos.y - at.y};
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace hv::ui
