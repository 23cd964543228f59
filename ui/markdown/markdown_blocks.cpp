/*
 * Splits Markdown text into a flat list of blocks, one line at a time. parse_markdown tries each
 * kind of block in a fixed order, and the first match takes the line; fences and tables go on to
 * consume the lines that follow them. A single flag, joins, carries the state between lines and
 * says whether the next one may continue the last block. Text inside the blocks is copied and left
 * unparsed.
 */
#include "ui/markdown/markdown_blocks.h"

#include <algorithm>

#include "platform/text/text_lines.h"
#include "platform/text/white_space.h"

namespace hv::ui {

namespace {

// Keeps trailing white space, which list_item_line needs to recognise a marker with nothing after
// it. A blank line returns early, so the pointer difference is taken only when there is text to
// point at.
std::string_view trim_leading_white_space(std::string_view line) {
  const std::string_view trimmed = trim_white_space(line);
  if (trimmed.empty()) return trimmed;
  return line.substr(static_cast<std::size_t>(trimmed.data() - line.data()));
}

// Needs a non-empty line. Spaces may stand between the marks, so "* * *" is a rule, while "--" is
// too short and "--- x" has other text.
bool is_rule_line(std::string_view t) {
  const char c = t.front();
  if (c != '*' && c != '-' && c != '_') return false;
  if (std::count(t.begin(), t.end(), c) < 3) return false;
  return std::all_of(t.begin() + 1, t.end(), [c](char x) { return x == ' ' || x == c; });
}

std::optional<MarkdownHeading> heading_line(std::string_view t) {
  std::size_t signs = 0;
  while (signs < t.size() && t[signs] == '#') ++signs;
  // Seven or more signs make no heading, and neither does "#tag", which lacks the space; such
  // lines are left to the later checks. "## Title ##" gives level 2 and "Title".
  if (signs == 0 || signs > 6) return std::nullopt;
  const auto level = static_cast<uint8_t>(signs);
  if (signs == t.size()) return MarkdownHeading{"", level};
  if (t[signs] != ' ') return std::nullopt;
  std::string_view rest = trim_white_space(t.substr(signs));
  while (!rest.empty() && rest.back() == '#') rest.remove_suffix(1);
  return MarkdownHeading{std::string(trim_white_space(rest)), level};
}

// The size test keeps a lone "|" from serving as both the opening and the closing bar.
bool is_table_line(std::string_view t) { return t.size() > 1 && t.front() == '|' && t.back() == '|'; }

bool is_separator_row(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '-' || c == ':' || c == '|'; });
}

std::vector<std::string> owned_cells(std::string_view row) {
  std::vector<std::string> cells;
  for (std::string_view cell : split_table_row(row)) cells.emplace_back(cell);
  return cells;
}

std::optional<MarkdownListItem> list_item_line(std::string_view raw) {
  const std::string_view s = trim_leading_white_space(raw);
  // Two leading bytes make one level, rounded down: three spaces before the marker give 1, four
  // give 2.
  const auto indent = static_cast<unsigned>((raw.size() - s.size()) / 2);
  if (s.size() > 1 && (s[0] == '-' || s[0] == '*' || s[0] == '+') && s[1] == ' ')
    return MarkdownListItem{{std::string(trim_white_space(s.substr(2)))}, std::nullopt, indent};
  std::size_t digits = 0;
  while (digits < s.size() && digits < 5 && s[digits] >= '0' && s[digits] <= '9') ++digits;
  // The scan goes up to five digits so that a fifth can be seen and refused: "2024. x" is an item,
  // "12345. x" is not. The last test keeps s[digits + 1] within the line.
  if (digits == 0 || digits > 4 || digits + 1 >= s.size()) return std::nullopt;
  if ((s[digits] != '.' && s[digits] != ')') || s[digits + 1] != ' ') return std::nullopt;
  return MarkdownListItem{
      {std::string(trim_white_space(s.substr(digits + 2)))}, std::string(s.substr(0, digits + 1)), indent};
}

// A closing fence: after its leading white space at least three of the
// fence's character and, trimmed, nothing else.
bool closes_fence(std::string_view raw, char fence) {
  const std::string_view s = trim_leading_white_space(raw);
  if (s.size() < 3 || s[0] != fence || s[1] != fence || s[2] != fence) return false;
  const std::string_view t = trim_white_space(s);
  return std::all_of(t.begin(), t.end(), [fence](char c) { return c == fence; });
}

// The lines of the block a plain line may join, when the last block is a
// paragraph, a quote or a list item.
std::vector<std::string>* joinable_lines(MarkdownBlock& block) {
  if (auto* p = std::get_if<MarkdownParagraph>(&block)) return &p->lines;
  if (auto* q = std::get_if<MarkdownQuote>(&block)) return &q->lines;
  if (auto* l = std::get_if<MarkdownListItem>(&block)) return &l->lines;
  return nullptr;
}

}  // namespace

std::vector<std::string_view> split_table_row(std::string_view row) {
  std::vector<std::string_view> cells;
  // Drops the first and last character, taken to be the outer bars. "|a|b|" gives "a" and "b", and
  // "||" gives one empty cell. The cells are views into the row.
  std::string_view inner = row.size() >= 2 ? row.substr(1, row.size() - 2) : std::string_view{};
  for (;;) {
    const std::size_t bar = inner.find('|');
    cells.push_back(trim_white_space(inner.substr(0, bar)));
    if (bar == std::string_view::npos) break;
    inner.remove_prefix(bar + 1);
  }
  return cells;
}

std::vector<MarkdownBlock> parse_markdown(std::string_view text) {
  const std::vector<std::string_view> lines = text_lines(text);
  std::vector<MarkdownBlock> blocks;
  // True after a quote, list or paragraph line. A blank line clears it, so text after a gap starts
  // a new block even when the last block could take more lines.
  bool joins = false;
  std::size_t i = 0;
  while (i < lines.size()) {
    const std::string_view raw = lines[i++];
    const std::string_view t = trim_white_space(raw);

    if (t.size() > 2 && (t.starts_with("```") || t.starts_with("~~~"))) {
      const char fence = t[0];
      MarkdownCode code;
      // Lines are stored untrimmed to keep their indentation. A fence that is not closed takes
      // everything to the end of the text, and whatever follows the opening marks is not stored.
      while (i < lines.size()) {
        const std::string_view line = lines[i++];
        if (closes_fence(line, fence)) break;
        code.lines.emplace_back(line);
      }
      blocks.emplace_back(std::move(code));
      joins = false;
      continue;
    }
    if (t.empty()) {
      joins = false;
      continue;
    }
    // Must come before the list check, which would take "- - -" for an item.
    if (is_rule_line(t)) {
      blocks.emplace_back(MarkdownRule{});
      joins = false;
      continue;
    }
    if (auto heading = heading_line(t)) {
      blocks.emplace_back(std::move(*heading));
      joins = false;
      continue;
    }
    if (t.front() == '>') {
      std::string_view content = t.substr(1);
      if (content.starts_with(' ')) content.remove_prefix(1);
      // The last block must be a quote as well as open to joining: after "- a", the line "> b"
      // starts a new quote.
      auto* quote = blocks.empty() ? nullptr : std::get_if<MarkdownQuote>(&blocks.back());
      if (quote && joins)
        quote->lines.emplace_back(content);
      else
        blocks.emplace_back(MarkdownQuote{{std::string(content)}});
      joins = true;
      continue;
    }
    if (is_table_line(t)) {
      MarkdownTable table;
      table.rows.push_back(owned_cells(t));
      while (i < lines.size()) {
        const std::string_view row = trim_white_space(lines[i]);
        // i has not moved yet, so the line that ends the table is handled by the outer loop.
        if (!is_table_line(row)) break;
        ++i;
        if (is_separator_row(row)) {
          // Only a separator directly after the first row makes that row a header; later ones are
          // dropped without effect.
          if (table.rows.size() == 1) table.has_header = true;
          continue;
        }
        table.rows.push_back(owned_cells(row));
      }
      blocks.emplace_back(std::move(table));
      joins = false;
      continue;
    }
    // Takes the raw line, because trimming would lose the indentation that sets the level.
    if (auto item = list_item_line(raw)) {
      blocks.emplace_back(std::move(*item));
      joins = true;
      continue;
    }
    // A plain line continues an open quote or list item as well as a paragraph: "- a" followed by
    // "b" is one item with two lines.
    std::vector<std::string>* open = blocks.empty() ? nullptr : joinable_lines(blocks.back());
    if (open && joins)
      open->emplace_back(t);
    else
      blocks.emplace_back(MarkdownParagraph{{std::string(t)}});
    joins = true;
  }
  return blocks;
}

}  // namespace hv::ui
