#pragma once
// The current document's lines as the code view keeps them: where each
// starts, in characters and in bytes, the longest and the text's length in
// characters. Built once for a text, then brought along edit by edit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "code/workspace/document.h"

namespace hv::code {

struct LineTable {
  std::string path;
  uint64_t text_serial = 0;
  uint64_t version = 0;
  std::vector<uint64_t> starts;  // characters
  std::vector<std::size_t> byte_starts;
  uint64_t longest = 0;
  uint64_t total_chars = 0;
};

// The rows an update replaced: `removed` rows from `first` on became `added`.
struct RowChange {
  uint64_t first = 0, removed = 0, added = 0;
  bool operator==(const RowChange&) const = default;
};

// The line table of a text, as the view keeps it.
void build_line_table(LineTable& table, std::string_view text);
// The table of the text before `splice` brought to `text`, the text after
// it: only the changed rows are read again.
RowChange update_line_table(LineTable& table, std::string_view text, const TextSplice& splice);

// One splice for several in a row: what the first's text became in the last's.
TextSplice combine_splices(std::span<const TextSplice> splices);

}  // namespace hv::code
