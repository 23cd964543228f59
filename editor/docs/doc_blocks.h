#pragma once
// The Docs pages' Markdown, read into blocks and inline runs. Block texts keep
// their inline marks; the inline reader runs when a block is drawn, laid out,
// indexed or compared.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code/text/language.h"

namespace hv::editor {

struct ListItem {
  std::string text;
  std::optional<std::string> marker;  // "1." for a numbered item, none for a bullet
  int depth = 0;
  bool operator==(const ListItem&) const = default;
};

enum class DocBlockKind : uint8_t { Heading, Paragraph, List, Code, Table, Quote, Rule };

// One block; only the fields of its kind are set.
struct DocBlock {
  DocBlockKind kind = DocBlockKind::Paragraph;
  std::string text;    // heading, paragraph, code, quote
  std::string anchor;  // heading
  int level = 0;       // heading, 1 to 6
  code::CodeLanguage language = code::CodeLanguage::PlainText;  // code
  std::vector<ListItem> items;                                  // list
  std::vector<std::string> header;                              // table
  std::vector<std::vector<std::string>> rows;                   // table, each as wide as header
  bool operator==(const DocBlock&) const = default;
};

struct SpanStyle {
  bool code = false, bold = false, italic = false;
  bool operator==(const SpanStyle&) const = default;
};

struct DocSpan {
  std::string text;
  std::optional<std::string> link;
  SpanStyle style;
  bool operator==(const DocSpan&) const = default;
};

std::vector<DocBlock> parse_markdown(std::string_view text);

// Appends the runs of `text`, each starting from `style` and carrying `link`.
void parse_inlines(std::string_view text, SpanStyle style, const std::optional<std::string>& link,
                   std::vector<DocSpan>& runs);
std::vector<DocSpan> parse_inlines(std::string_view text);

// The text without its marks: link targets dropped, code kept without backticks.
std::string plain_text(std::string_view text);
// Lower case; blanks become "-"; letters, digits, "-" and "_" stay; the rest goes.
std::string heading_anchor(std::string_view text);

std::vector<std::string> split_table_cells(std::string_view row);
// (marker, rest) of a list item line, or nothing; a bullet has an empty marker.
std::optional<std::pair<std::optional<std::string>, std::string_view>> list_item_marker(std::string_view t);

struct Closing {
  bool found = false;
  std::size_t position = 0;
};
Closing find_closing(std::string_view text, std::string_view delimiter);
void push_span(std::vector<DocSpan>& runs, std::string_view text, SpanStyle style,
               const std::optional<std::string>& link);

code::CodeLanguage fence_language(std::string_view info);

}  // namespace hv::editor
