#pragma once
// A document's highlighting, kept as the state each line leaves for the
// next: a line's runs are read when it is shown, from the state the line
// before left, so only the lines in view are ever held as runs. An edit's
// lines give way to fresh ones, read when the view next settles the
// highlighting: those, and after them the lines that leave another state
// than they did (a comment opened at the top of a file reaches further).
// Nothing else is read again, and a line costs a few bytes.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "code/syntax/highlight_run.h"
#include "code/text/language.h"
#include "code/text/line_changes.h"
#include "code/text/line_list.h"

namespace hv::code {

class TextRope;

// A run within one line, in bytes from the line's start.
struct LineRun {
  uint32_t start = 0, end = 0;
  HighlightKind kind = HighlightKind::Keyword;
  bool operator==(const LineRun&) const = default;
};

class LineHighlights {
 public:
  // Every line of `text` read in `language`.
  void build(const TextRope& text, CodeLanguage language);
  // The lines of one edit (line_changes) give way to fresh ones; edits are
  // noted in the order they were made.
  void note(std::span<const LineChange> changes);
  // The fresh lines read from `text`, the text after every noted edit, and
  // the lines after them whose state they changed.
  void settle(const TextRope& text);

  // One line's runs, read now; after settle, from the text it settled on.
  std::vector<LineRun> runs(const TextRope& text, uint64_t line) const;
  // The state a line leaves for the next.
  LineState leaves(uint64_t line) const { return line < lines_.size() ? lines_[std::size_t(line)].leaves : LineState{}; }
  std::size_t lines() const { return lines_.size(); }
  // The bytes the kept states take.
  std::size_t held_bytes() const { return lines_.size() * sizeof(Line); }
  CodeLanguage language() const { return language_; }

 private:
  struct Line {
    LineState leaves;   // the state the next line begins in
    bool fresh = true;  // not read since an edit replaced it
  };
  LineState read(std::string_view piece, LineState state, const TextRope& text, std::size_t end,
                 std::vector<LineRun>* runs) const;

  LineList<Line> lines_;
  CodeLanguage language_ = CodeLanguage::PlainText;
  LineHighlighter highlighter_ = nullptr;
  // The lines that hold every fresh one, while there are any.
  bool unsettled_ = false;
  std::size_t low_ = 0, high_ = 0;
};

}  // namespace hv::code
