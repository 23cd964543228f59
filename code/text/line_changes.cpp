#include "code/text/line_changes.h"

#include <algorithm>
#include <string>

#include "code/text/text_op.h"
#include "code/text/text_rope.h"

namespace hv::code {

namespace {

void add(std::vector<LineChange>& out, const LineChange& change) {
  if (!out.empty() && change.first <= out.back().old_last) {
    out.back().old_last = change.old_last;
    out.back().new_last = change.new_last;
  } else {
    out.push_back(change);
  }
}

}  // namespace

std::optional<WalkedEdit> walk_edit(std::string_view old, const TextOp& op) {
  WalkedEdit out;
  // The new text goes straight into the leaves of its rope; the line feeds
  // of what it takes give the lines walked.
  RopeBuilder text;
  const auto& parts = op.parts();
  out.undo.reserve(parts.size());
  std::size_t at = 0;  // bytes of the old text walked
  uint64_t old_line = 0, new_line = 0;
  for (std::size_t i = 0; i < parts.size();) {
    if (parts[i].kind == TextPart::Kind::Retain) {
      const std::size_t end = advance_chars(old, at, parts[i].n);
      const uint64_t f = text.append(old.substr(at, end - at));
      out.undo.retain(parts[i].n);
      old_line += f;
      new_line += f;
      at = end;
      ++i;
      continue;
    }
    // A stretch of insertions and removals: its undo puts back what was
    // removed, then removes what was inserted (the builder's order, so no
    // part is moved).
    LineChange change{old_line, 0, new_line, 0};
    uint64_t inserted = 0;
    for (; i < parts.size() && parts[i].kind != TextPart::Kind::Retain; ++i) {
      if (parts[i].kind == TextPart::Kind::Insert) {
        new_line += text.append(parts[i].text);
        inserted += parts[i].n;
        continue;
      }
      const std::size_t end = advance_chars(old, at, parts[i].n);
      const std::string_view removed = old.substr(at, end - at);
      out.undo.insert(removed);
      old_line += count_feeds(removed);
      at = end;
    }
    out.undo.erase(inserted);
    change.old_last = old_line;
    change.new_last = new_line;
    add(out.lines, change);
  }
  // An edit for a longer text ends before it.
  if (at != old.size()) return std::nullopt;
  out.text = text.finish();
  return out;
}

std::vector<LineChange> line_changes(const TextRope& before, const TextOp& op, const TextRope& after) {
  if (op.parts().size() > kManyParts) {
    std::optional<WalkedEdit> walked = walk_edit(before.str(), op);
    return walked ? std::move(walked->lines) : std::vector<LineChange>{};
  }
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
    add(out, {before.line_of_char(old_from), before.line_of_char(old_at), after.line_of_char(new_from),
              after.line_of_char(new_at)});
  }
  return out;
}

}  // namespace hv::code
