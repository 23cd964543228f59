#pragma once
// A document's undo and redo as edits: each point holds the edit that takes
// the text back to what it was and the selection it had then, so a point
// costs what its edits touched, never a copy of the text. A run of edits
// becomes one point once the text has stayed unchanged for a second, and
// at least every 30 seconds while it keeps changing; at most 100 points
// are kept, and the oldest go sooner where the points would take more than
// 64 MB (an edit of many parts, such as replacing 200,000 matches, takes
// some 30 MB), the newest always kept.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "code/text/text_op.h"

namespace hv::code {

class TextRope;

struct Selection {
  uint64_t anchor = 0, head = 0;
  bool operator==(const Selection&) const = default;
};

// What undo or redo does to the present text, and the selection after it.
struct HistoryStep {
  TextOp op;
  Selection selection;
};

class EditHistory {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::size_t kMaxPoints = 100;
  static constexpr std::size_t kMaxBytes = std::size_t(64) << 20;
  static constexpr std::chrono::seconds kQuiet{1};
  static constexpr std::chrono::seconds kLongest{30};

  // A user's edit, by the edit that undoes it (inverse_of), made with
  // `was` selected.
  void record(TextOp back, Selection was, Instant now);
  // Once a frame: closes a run that has gone quiet or grown too long.
  void tick(Instant now);
  // The step back from `text`, or forward again; none when there is none.
  std::optional<HistoryStep> undo(const TextRope& text, Selection present);
  std::optional<HistoryStep> redo(const TextRope& text, Selection present);
  // Another writer's edit of the present text: every point is moved
  // through it, and what was undone is given up.
  void rebase(const TextOp& other);
  void clear();

  std::size_t points() const { return undo_.size(); }
  // What the kept points take in memory, about.
  std::size_t memory_bytes() const;
  bool run_open() const { return open_.has_value(); }
  bool can_redo() const { return !open_ && !redo_.empty(); }

 private:
  struct Point {
    TextOp op;  // from the text after the point to the text before it (or back again for redo)
    Selection selection;
    std::size_t bytes = 0;  // the op's, once the point is closed
  };
  void close_run();

  std::vector<Point> undo_, redo_;
  std::optional<Point> open_;
  Instant opened_at_{}, changed_at_{};
};

// The edit that undoes `op`, made on `before`: what it removed looked up in
// the rope (walk_edit gives it for an edit of many parts).
TextOp inverse_of(const TextOp& op, const TextRope& before);

}  // namespace hv::code
