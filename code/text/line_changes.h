#pragma once
// The lines an edit touched: each stretch of lines it rewrote, as lines of
// the text before it and of the text after it. What keeps something by line
// (the view's highlighting and words, a language server) takes an edit up
// through these, reading again only the lines they name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {

// Lines [first, old_last] of the text before became [new_first, new_last]
// of the text after (0-based, both ends included).
struct LineChange {
  uint64_t first = 0, old_last = 0;
  uint64_t new_first = 0, new_last = 0;
  bool operator==(const LineChange&) const = default;
};

// The stretches of `op`, which turned `before` into `after`, top to bottom
// and never sharing a line; applied from the last to the first, each one's
// lines before the edit are where the text before it has them.
std::vector<LineChange> line_changes(const TextRope& before, const TextOp& op, const TextRope& after);
// An edit of many parts (replace all) applied along the whole old text in
// one walk: the new text, the edit that undoes it (what it removed put
// back) and the lines it touched. The edit is for `before` (the caller
// knows its characters); none when the text holds more than it covers.
struct WalkedEdit {
  TextRope text;
  TextOp undo;
  std::vector<LineChange> lines;
};
std::optional<WalkedEdit> walk_edit(std::string_view before, const TextOp& op);

// An edit of more parts than this is better applied and read along the
// whole text once than looked up in a rope part by part.
inline constexpr std::size_t kManyParts = 64;

}  // namespace hv::code
