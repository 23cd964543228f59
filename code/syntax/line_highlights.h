#pragma once
// A document's highlighting kept line by line: each line's runs, the state
// it began in and the state it leaves for the next. The lines an edit
// touched give way to fresh ones, read when the view next settles the
// highlighting: those, and after them the lines that begin otherwise than
// they did (a comment opened at the top of a file reaches further), and a
// line that looked past its end for what follows (a JSON key's colon).
// Nothing else is read again.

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
  // Every line of `text` highlighted in `language`.
  void build(const TextRope& text, CodeLanguage language);
  // The lines of one edit (line_changes) give way to fresh ones; edits are
  // noted in the order they were made.
  void note(std::span<const LineChange> changes);
  // The fresh lines read from `text`, the text after every noted edit.
  void settle(const TextRope& text);

  std::span<const LineRun> runs(uint64_t line) const;
  std::size_t lines() const { return lines_.size(); }
  CodeLanguage language() const { return language_; }

 private:
  struct Line {
    std::vector<LineRun> runs;
    LineState begins, leaves;  // the states it was read from and left
    bool fresh = true;         // not read since an edit replaced it
    bool peeks = false;        // looked past its end
    bool blank = true;         // only spaces and tabs
  };
  // One line read, begun in `state`; `end` is where it ends in `text`.
  LineState read(Line& line, std::string_view piece, LineState state, const TextRope& text, std::size_t end) const;

  LineList<Line> lines_;
  CodeLanguage language_ = CodeLanguage::PlainText;
  LineHighlighter highlighter_ = nullptr;
  // The lines that hold every fresh one, while there are any.
  bool unsettled_ = false;
  std::size_t low_ = 0, high_ = 0;
};

}  // namespace hv::code
