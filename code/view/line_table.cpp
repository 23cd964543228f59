/*
 * Keeps the start of each line of a UTF-8 text, in characters and in bytes, along with the longest
 * line and the total of characters. A whole read builds the table; after an edit only the touched
 * rows are read again and the rest are shifted. Several edits in a row can first be folded into
 * one splice. The table must match the text from before the splice, while the text handed in is
 * the one after it.
 */
#include "code/view/line_table.h"

#include <algorithm>

#include "code/text/positions.h"

namespace hv::code {

namespace {

// Each row but the last gives up one character for its line break. Starts 0 and 4 with a total of
// 6 give lengths 3 and 2.
uint64_t longest_row(const LineTable& t) {
  uint64_t longest = t.total_chars - t.starts.back();
  for (std::size_t r = 0; r + 1 < t.starts.size(); ++r) longest = std::max(longest, t.starts[r + 1] - t.starts[r] - 1);
  return longest;
}

}  // namespace

// An empty text has one row, and a closing line break opens an empty last one. "ab\ncd" gives
// starts 0 and 3.
void build_line_table(LineTable& t, std::string_view text) {
  t.starts.assign(1, 0);
  t.byte_starts.assign(1, 0);
  uint64_t index = 0, line_chars = 0;
  t.longest = 0;
  for (std::size_t b = 0; b < text.size(); ++b) {
    const char c = text[b];
    if (is_continuation_byte(c)) continue;
    ++index;
    if (c == '\n') {
      t.longest = std::max(t.longest, line_chars);
      line_chars = 0;
      t.starts.push_back(index);
      t.byte_starts.push_back(b + 1);
    } else {
      ++line_chars;
    }
  }
  t.longest = std::max(t.longest, line_chars);
  t.total_chars = index;
}

// Joining "ab\ncd\nef" by removing byte 2 reads rows 0 and 1 again, moves the last start from 6 to
// 5 and returns {0, 2, 1}: first row, rows before, rows now.
RowChange update_line_table(LineTable& t, std::string_view text, const TextSplice& splice) {
  auto row_of_byte = [&](std::size_t b) {
    return std::size_t(std::upper_bound(t.byte_starts.begin(), t.byte_starts.end(), b) - t.byte_starts.begin() - 1);
  };
  const std::size_t r0 = row_of_byte(splice.start);
  const std::size_t r1 = row_of_byte(splice.old_end);
  const bool to_end = r1 + 1 >= t.starts.size();
  const std::ptrdiff_t byte_delta = std::ptrdiff_t(splice.new_end) - std::ptrdiff_t(splice.old_end);
  // The changed rows read again, up to where the row after them now starts.
  const std::size_t scan_end = to_end ? text.size() : std::size_t(std::ptrdiff_t(t.byte_starts[r1 + 1]) + byte_delta);
  std::vector<uint64_t> starts;
  std::vector<std::size_t> byte_starts;
  uint64_t index = t.starts[r0];
  for (std::size_t b = t.byte_starts[r0]; b < scan_end; ++b) {
    const char c = text[b];
    if (is_continuation_byte(c)) continue;
    ++index;
    // The break that ends the last changed row opens a row already in the table, so it is not
    // recorded again.
    if (c == '\n' && (b + 1 < scan_end || to_end)) {
      starts.push_back(index);
      byte_starts.push_back(b + 1);
    }
  }
  const std::ptrdiff_t char_delta = to_end ? 0 : std::ptrdiff_t(index) - std::ptrdiff_t(t.starts[r1 + 1]);
  // Rows r0 + 1 to r1 give way to the new ones; the rows after move.
  const std::size_t removed = r1 - r0;
  const auto replace = [&](auto& v, auto& fresh) {
    const std::size_t tail = r0 + 1 + removed;
    if (fresh.size() > removed) v.insert(v.begin() + std::ptrdiff_t(tail), fresh.size() - removed, 0);
    else v.erase(v.begin() + std::ptrdiff_t(r0 + 1 + fresh.size()), v.begin() + std::ptrdiff_t(tail));
    std::copy(fresh.begin(), fresh.end(), v.begin() + std::ptrdiff_t(r0 + 1));
  };
  replace(t.starts, starts);
  replace(t.byte_starts, byte_starts);
  for (std::size_t r = r0 + 1 + starts.size(); r < t.starts.size(); ++r) {
    t.starts[r] = uint64_t(std::ptrdiff_t(t.starts[r]) + char_delta);
    t.byte_starts[r] = std::size_t(std::ptrdiff_t(t.byte_starts[r]) + byte_delta);
  }
  t.total_chars = to_end ? index : uint64_t(std::ptrdiff_t(t.total_chars) + char_delta);
  t.longest = longest_row(t);
  return {r0, removed + 1, starts.size() + 1};
}

// Needs at least one splice, each given in the text the one before it left. Inserting 3 bytes at
// 5, then removing 2 to 4, gives start 2, old end 5 and new end 6.
TextSplice combine_splices(std::span<const TextSplice> splices) {
  TextSplice out = splices.front();
  for (std::size_t i = 1; i < splices.size(); ++i) {
    const TextSplice& next = splices[i];
    const std::ptrdiff_t d1 = std::ptrdiff_t(out.new_end) - std::ptrdiff_t(out.old_end);
    const std::ptrdiff_t d2 = std::ptrdiff_t(next.new_end) - std::ptrdiff_t(next.old_end);
    const std::ptrdiff_t end = std::max(std::ptrdiff_t(next.new_end), std::ptrdiff_t(out.new_end) + d2);
    out.start = std::min(out.start, next.start);
    out.old_end = std::size_t(end - d2 - d1);
    out.new_end = std::size_t(end);
    out.version = next.version;
  }
  return out;
}

}  // namespace hv::code
