#pragma once
// The lines an edit touched: each stretch of lines it rewrote, as lines of
// the text before it and of the text after it. What keeps something by line
// (the view's highlighting and words, a language server) takes an edit up
// through these, reading again only the lines they name.

#include <cstdint>
#include <vector>

namespace hv::code {

class TextOp;
class TextRope;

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

}  // namespace hv::code
