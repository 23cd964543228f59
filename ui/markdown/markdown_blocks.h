#pragma once
// Markdown text as a column of blocks: a small, line-based grammar in which
// every line is classified once and blocks do not nest.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace hv::ui {

struct MarkdownParagraph {
  std::vector<std::string> lines;
  bool operator==(const MarkdownParagraph&) const = default;
};
struct MarkdownHeading {
  std::string text;
  uint8_t level = 1;
  bool operator==(const MarkdownHeading&) const = default;
};
struct MarkdownListItem {
  std::vector<std::string> lines;
  // Digits and the full stop or parenthesis of a numbered item.
  std::optional<std::string> number;
  unsigned indent = 0;
  bool operator==(const MarkdownListItem&) const = default;
};
struct MarkdownQuote {
  std::vector<std::string> lines;
  bool operator==(const MarkdownQuote&) const = default;
};
struct MarkdownCode {
  std::vector<std::string> lines;
  bool operator==(const MarkdownCode&) const = default;
};
struct MarkdownRule {
  bool operator==(const MarkdownRule&) const = default;
};
struct MarkdownTable {
  std::vector<std::vector<std::string>> rows;
  bool has_header = false;
  bool operator==(const MarkdownTable&) const = default;
};

using MarkdownBlock = std::variant<MarkdownParagraph, MarkdownHeading, MarkdownListItem, MarkdownQuote, MarkdownCode,
                                   MarkdownRule, MarkdownTable>;

// Never fails: anything that is not another block ends up in a paragraph,
// and an unclosed fence or table ends with the text.
std::vector<MarkdownBlock> parse_markdown(std::string_view text);

// The cells of a row whose first and last bytes are bars: the inside split
// at every bar, each piece trimmed; empty pieces stay.
std::vector<std::string_view> split_table_row(std::string_view row);

}  // namespace hv::ui
