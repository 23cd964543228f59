/*
 * Keeps undo and redo as inverse edits, each with the selection to restore, instead of copies of
 * the text. Recorded edits merge into one open run, which a pause, its age or an undo closes into
 * a point on the undo stack. Undo and redo return a step without applying it and push its inverse
 * onto the other stack, so points fit the text only in stack order.
 */
#include "code/text/edit_history.h"

#include "code/text/text_rope.h"

namespace hv::code {

// `before` must be the text `op` applies to, since deleted characters are read back from it. On
// "abcd", keep 1, delete 2, insert "x" gives keep 1, insert "bc", erase 1.
TextOp inverse_of(const TextOp& op, const TextRope& before) {
  TextOp out;
  uint64_t at = 0;  // characters of `before` walked
  for (const TextPart& part : op.parts()) {
    switch (part.kind) {
      case TextPart::Kind::Retain:
        out.retain(part.n);
        at += part.n;
        break;
      case TextPart::Kind::Insert: out.erase(part.n); break;
      case TextPart::Kind::Delete:
        out.insert(before.chars_text(at, part.n));
        at += part.n;
        break;
    }
  }
  return out;
}

void EditHistory::record(TextOp back, Selection was, Instant now) {
  redo_.clear();
  if (open_) {
    // The run's way back, after this edit's own.
    if (auto both = compose_text_ops(back, open_->op)) {
      // `was` goes unused here: the run keeps the selection from before its first edit, and its
      // opening time, so kLongest still counts from there.
      open_->op = std::move(*both);
      changed_at_ = now;
      return;
    }
    close_run();
  }
  open_ = Point{std::move(back), was};
  opened_at_ = changed_at_ = now;
}

void EditHistory::tick(Instant now) {
  if (open_ && (now - changed_at_ >= kQuiet || now - opened_at_ >= kLongest)) close_run();
}

void EditHistory::close_run() {
  if (!open_) return;
  open_->bytes = open_->op.memory_bytes();
  undo_.push_back(std::move(*open_));
  open_.reset();
  std::size_t bytes = memory_bytes();
  // The oldest points go first, and the byte limit spares the newest one, however large.
  std::size_t drop = undo_.size() > kMaxPoints ? undo_.size() - kMaxPoints : 0;
  for (std::size_t i = 0; i < drop; ++i) bytes -= undo_[i].bytes;
  while (bytes > kMaxBytes && drop + 1 < undo_.size()) bytes -= undo_[drop++].bytes;
  undo_.erase(undo_.begin(), undo_.begin() + std::ptrdiff_t(drop));
}

std::size_t EditHistory::memory_bytes() const {
  std::size_t bytes = 0;
  for (const Point& p : undo_) bytes += p.bytes;
  for (const Point& p : redo_) bytes += p.bytes;
  return bytes;
}

std::optional<HistoryStep> EditHistory::undo(const TextRope& text, Selection present) {
  // Edits still in the open run become the first thing undone.
  close_run();
  if (undo_.empty()) return std::nullopt;
  Point back = std::move(undo_.back());
  undo_.pop_back();
  TextOp forward = inverse_of(back.op, text);
  const std::size_t bytes = forward.memory_bytes();
  redo_.push_back({std::move(forward), present, bytes});
  return HistoryStep{std::move(back.op), back.selection};
}

std::optional<HistoryStep> EditHistory::redo(const TextRope& text, Selection present) {
  if (!can_redo()) return std::nullopt;
  Point forward = std::move(redo_.back());
  redo_.pop_back();
  TextOp back = inverse_of(forward.op, text);
  const std::size_t bytes = back.memory_bytes();
  undo_.push_back({std::move(back), present, bytes});
  return HistoryStep{std::move(forward.op), forward.selection};
}

void EditHistory::rebase(const TextOp& other) {
  redo_.clear();
  TextOp moving = other;  // the other edit, as it applies to the text the next point goes from
  auto through = [&](Point& p) {
    auto t = transform_text_ops(p.op, moving);
    if (!t) return false;
    p.op = std::move(t->first);
    p.bytes = p.op.memory_bytes();
    moving = std::move(t->second);
    // The selection belongs to the text this point leads back to, so `moving` has to be carried
    // past the point first.
    p.selection = {map_position(moving, p.selection.anchor), map_position(moving, p.selection.head)};
    return true;
  };
  bool kept = !open_ || through(*open_);
  for (auto it = undo_.rbegin(); kept && it != undo_.rend(); ++it) kept = through(*it);
  // A chain rebased only in part would no longer fit the text, so all of it goes.
  if (!kept) clear();
}

void EditHistory::clear() {
  undo_.clear();
  redo_.clear();
  open_.reset();
}

}  // namespace hv::code
