#pragma once
// How wide the columns of a Docs table are drawn: each asks for room for
// its longest cell, narrow ones keep what they ask and wide ones share the
// rest, none narrower than 72 points.

#include <cstddef>
#include <string_view>
#include <vector>

#include "editor/docs/doc_blocks.h"

namespace hv::editor {

inline constexpr float kDocsColumnMin = 72;

// 2 x 8 + 7 per character of the longest cell, at least 72.
float natural_column_width(std::size_t longest_chars);
// The natural width of each header cell's column, counted in characters of
// the cells' plain text.
std::vector<float> natural_column_widths(const DocBlock& table);
// Column positions in ascending order of width; equal widths keep their order.
void sort_columns_by_width(std::vector<std::size_t>& order, const std::vector<float>& widths);
// The drawn widths in a column `column_width` wide.
std::vector<float> table_column_widths(const std::vector<float>& natural, float column_width);

}  // namespace hv::editor
