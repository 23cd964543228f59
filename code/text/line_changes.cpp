#include "code/text/line_changes.h"

#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {

std::vector<LineChange> line_changes(const TextRope& before, const TextOp& op, const TextRope& after) {
  std::vector<LineChange> out;
  uint64_t old_at = 0, new_at = 0;  // characters walked in each text
  const auto& parts = op.parts();
  for (std::size_t i = 0; i < parts.size();) {
    if (parts[i].kind == TextPart::Kind::Retain) {
      old_at += parts[i].n;
      new_at += parts[i].n;
      ++i;
      continue;
    }
    // A stretch of insertions and removals between two retains.
    const uint64_t old_from = old_at, new_from = new_at;
    for (; i < parts.size() && parts[i].kind != TextPart::Kind::Retain; ++i)
      (parts[i].kind == TextPart::Kind::Delete ? old_at : new_at) += parts[i].n;
    const LineChange change{before.line_of_char(old_from), before.line_of_char(old_at), after.line_of_char(new_from),
                            after.line_of_char(new_at)};
    if (!out.empty() && change.first <= out.back().old_last) {
      out.back().old_last = change.old_last;
      out.back().new_last = change.new_last;
    } else {
      out.push_back(change);
    }
  }
  return out;
}

}  // namespace hv::code
