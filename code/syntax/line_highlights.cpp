#include "code/syntax/line_highlights.h"

#include "code/syntax/highlight_code.h"
#include "code/text/text_rope.h"

namespace hv::code {

namespace {

class LineRunSink final : public RunSink {
 public:
  explicit LineRunSink(std::vector<LineRun>& runs) : runs_(runs) {}
  void run(std::size_t start, std::size_t end, HighlightKind kind) override {
    runs_.push_back({uint32_t(start), uint32_t(end), kind});
  }

 private:
  std::vector<LineRun>& runs_;
};

// The text after a line, asked byte by byte, and whether it was asked.
class RopePeek final : public LinePeek {
 public:
  RopePeek(const TextRope& text, std::size_t from) : text_(text), from_(from) {}
  char next_visible() override {
    asked = true;
    for (std::size_t b = from_; b < text_.size(); ++b) {
      const char c = text_.byte_at(b);
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
    }
    return 0;
  }
  bool asked = false;

 private:
  const TextRope& text_;
  std::size_t from_;
};

bool only_blanks(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

LineState LineHighlights::read(Line& line, std::string_view piece, LineState state, const TextRope& text,
                               std::size_t end) const {
  line.runs.clear();
  line.begins = state;
  line.fresh = false;
  line.blank = only_blanks(piece);
  line.peeks = false;
  if (highlighter_) {
    LineRunSink sink(line.runs);
    RopePeek peek(text, end);
    state = highlighter_(piece, state, sink, peek);
    line.peeks = peek.asked;
    line.runs.shrink_to_fit();
  }
  line.leaves = state;
  return state;
}

void LineHighlights::build(const TextRope& text, CodeLanguage language) {
  language_ = language;
  highlighter_ = line_highlighter(language);
  unsettled_ = false;
  lines_.assign(std::size_t(text.lines()));
  // Read through once, rather than line by line from the rope.
  const std::string whole = text.str();
  LineState state;
  std::size_t l = 0;
  for (std::size_t at = 0;; ++l) {
    const std::size_t feed = whole.find('\n', at);
    const std::size_t end = feed == std::string::npos ? whole.size() : feed;
    state = read(lines_[l], std::string_view(whole).substr(at, end - at), state, text, end);
    if (feed == std::string::npos) break;
    at = feed + 1;
  }
}

void LineHighlights::note(std::span<const LineChange> changes) {
  // Last to first, each change's lines are where the text before it had them.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const std::size_t first = std::size_t(it->first), old_last = std::size_t(it->old_last);
    const std::size_t added = std::size_t(it->new_last - it->new_first + 1);
    lines_.replace(first, old_last - first + 1, added);
    const std::ptrdiff_t delta = std::ptrdiff_t(added) - std::ptrdiff_t(old_last - first + 1);
    const std::size_t last = first + added - 1;
    if (!unsettled_) {
      low_ = first;
      high_ = last;
      unsettled_ = true;
      continue;
    }
    // The unsettled lines, moved through the change, and the change's own.
    if (high_ > old_last) high_ = std::size_t(std::ptrdiff_t(high_) + delta);
    else high_ = std::max(high_, last);
    if (low_ > old_last) low_ = std::size_t(std::ptrdiff_t(low_) + delta);
    low_ = std::min(low_, first);
    high_ = std::max(high_, last);
  }
}

void LineHighlights::settle(const TextRope& text) {
  if (!unsettled_) return;
  unsettled_ = false;
  std::size_t l = std::min(low_, lines_.size() - 1);
  // A line that looked past its end, over blank lines, into what changed.
  for (std::size_t k = l; k-- > 0;) {
    if (lines_[k].peeks) {
      l = k;
      lines_[k].fresh = true;
      break;
    }
    if (!lines_[k].blank) break;
  }
  LineState state = l > 0 ? lines_[l - 1].leaves : LineState{};
  for (; l < lines_.size(); ++l) {
    Line& line = lines_[l];
    // A line read from the state it begins in now stands; past the edits,
    // so does every line after it.
    if (!line.fresh && line.begins == state && (!line.peeks || l > high_)) {
      if (l > high_) break;
      state = line.leaves;
      continue;
    }
    const RopePlace start = text.line_start(l), end = text.line_end(l);
    state = read(line, text.bytes(start.bytes, end.bytes), state, text, end.bytes);
  }
}

std::span<const LineRun> LineHighlights::runs(uint64_t line) const {
  if (line >= lines_.size()) return {};
  return lines_[std::size_t(line)].runs;
}

}  // namespace hv::code
