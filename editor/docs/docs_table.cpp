/*
 * Chooses a table's column widths in two steps: one measures the longest cell under each header,
 * the other fits those widths to the space there is. When they do not fit, columns are served from
 * narrowest to widest, so that what narrow ones leave over goes to wider ones. No state is kept
 * between calls.
 */
#include "editor/docs/docs_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

#include "platform/text/utf8.h"

namespace hv::editor {

float natural_column_width(std::size_t longest_chars) {
  return std::max(kDocsColumnMin, 2 * 8 + 7 * float(longest_chars));
}

std::vector<float> natural_column_widths(const DocBlock& table) {
  std::vector<float> widths;
  widths.reserve(table.header.size());
  for (std::size_t k = 0; k < table.header.size(); ++k) {
    std::size_t longest = count_chars(plain_text(table.header[k]));
    for (const std::vector<std::string>& row : table.rows)
      if (k < row.size()) longest = std::max(longest, count_chars(plain_text(row[k])));
    widths.push_back(natural_column_width(longest));
  }
  return widths;
}

namespace {

// IEEE 754 totalOrder as a signed integer key.
int32_t total_order_key(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // For negative floats the lower 31 bits are flipped, so a larger magnitude sorts lower; -0.0
  // becomes -1, just below the 0 of +0.0. NaN gets a place too, which keeps the comparison valid
  // for the sort.
  return bits < 0 ? int32_t(0x80000000u ^ ~uint32_t(bits)) : bits;
}

}  // namespace

void sort_columns_by_width(std::vector<std::size_t>& order, const std::vector<float>& widths) {
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return total_order_key(widths[a]) < total_order_key(widths[b]);
  });
}

std::vector<float> table_column_widths(const std::vector<float>& natural, float column_width) {
  std::vector<float> widths = natural;
  if (widths.empty()) return widths;
  const float sum = std::accumulate(natural.begin(), natural.end(), 0.0f);
  if (sum <= column_width) {
    widths.back() += column_width - sum;
    return widths;
  }
  std::vector<std::size_t> order(natural.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  sort_columns_by_width(order, natural);
  // Natural widths 80, 100 and 400 in 400 points: the shares are 133, 160 and 220, so the columns
  // get 80, 100 and 220. The 72-point minimum can push the total past `column_width`.
  float remaining = column_width;
  const std::size_t n = order.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t column = order[k];
    const float share = remaining / float(n - k);
    const float width = std::isnan(share) ? natural[column] : std::max(kDocsColumnMin, std::min(natural[column], share));
    widths[column] = width;
    remaining -= width;
  }
  return widths;
}

}  // namespace hv::editor
