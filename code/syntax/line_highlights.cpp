#include "code/syntax/line_highlights.h"

#include <tuple>

#include "code/syntax/highlight_code.h"
#include "code/text/text_rope.h"

namespace hv::code {

namespace {

// Runs into a list, or nowhere when only the state is wanted.
class LineRunSink final : public RunSink {
 public:
  explicit LineRunSink(std::vector<LineRun>* runs) : runs_(runs) {}
  void run(std::size_t start, std::size_t end, HighlightKind kind) override {
    if (runs_) runs_->push_back({uint32_t(start), uint32_t(end), kind});
  }

 private:
  std::vector<LineRun>* runs_;
};

// The text after a line, asked byte by byte.
class RopePeek final : public LinePeek {
 public:
  RopePeek(const TextRope& text, std::size_t from) : text_(text), from_(from) {}
  char next_visible() override {
    for (std::size_t b = from_; b < text_.size(); ++b) {
      const char c = text_.byte_at(b);
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
    }
    return 0;
  }

 private:
  const TextRope& text_;
  std::size_t from_;
};

}  // namespace

LineState LineHighlights::read(std::string_view piece, LineState state, const TextRope& text, std::size_t end,
                               std::vector<LineRun>* runs) const {
  if (!highlighter_) return {};
  LineRunSink sink(runs);
  RopePeek peek(text, end);
  return highlighter_(piece, state, sink, peek);
}

void LineHighlights::build(const TextRope& text, CodeLanguage language) {
  language_ = language;
  highlighter_ = line_highlighter(language);
  unsettled_ = false;
  lines_.assign(std::size_t(text.lines()));
  // Through the rope's pieces once, a line that spans two of them put
  // together, rather than line by line from the rope.
  LineState state;
  std::size_t l = 0, offset = 0;  // the piece's place in the text
  std::string spanning;
  const auto line_done = [&](std::string_view line, std::size_t end) {
    state = read(line, state, text, end, nullptr);
    lines_[l++] = {state, false};
  };
  text.pieces(0, text.size(), [&](std::string_view piece) {
    for (std::size_t at = 0;;) {
      const std::size_t feed = piece.find('\n', at);
      if (feed == std::string_view::npos) {
        spanning.append(piece.substr(at));
        break;
      }
      if (spanning.empty()) {
        line_done(piece.substr(at, feed - at), offset + feed);
      } else {
        spanning.append(piece.substr(at, feed - at));
        line_done(spanning, offset + feed);
        spanning.clear();
      }
      at = feed + 1;
    }
    offset += piece.size();
  });
  line_done(spanning, text.size());
}

void LineHighlights::note(std::span<const LineChange> changes) {
  // Last to first, each change's lines are where the text before it had them.
  lines_.replace_from_the_end(changes.size(), [&](std::size_t i) {
    const LineChange& c = changes[changes.size() - 1 - i];
    return std::tuple{std::size_t(c.first), std::size_t(c.old_last - c.first + 1),
                      std::size_t(c.new_last - c.new_first + 1)};
  });
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    const std::size_t first = std::size_t(it->first), old_last = std::size_t(it->old_last);
    const std::size_t added = std::size_t(it->new_last - it->new_first + 1);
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
    if (low_ > old_last) low_ = std::size_t(std::ptrdiff_t(low_) + delta);
    low_ = std::min(low_, first);
    high_ = std::max(high_, last);
  }
}

void LineHighlights::settle(const TextRope& text) {
  if (!unsettled_) return;
  unsettled_ = false;
  std::size_t l = std::min(low_, lines_.size() - 1);
  LineState state = l > 0 ? lines_[l - 1].leaves : LineState{};
  // A line is read when it is fresh or the line before it now leaves
  // another state; past the edits, the first line that leaves what it
  // left before ends the reading.
  bool before_changed = false;
  // The lines read one after another from where the last was, not each
  // from the top of the rope: an edit of many lines (a paste, an undo of
  // the whole text) reads them all.
  RopeLines reader(text);
  for (; l < lines_.size(); ++l) {
    Line& line = lines_[l];
    if (!line.fresh && !before_changed) {
      if (l > high_) break;
      state = line.leaves;
      continue;
    }
    const std::string_view piece = reader.line(l);
    const LineState was = line.leaves;
    const bool fresh = line.fresh;
    state = read(piece, state, text, reader.line_start_byte() + piece.size(), nullptr);
    line = {state, false};
    before_changed = fresh || state != was;
  }
}

std::vector<LineRun> LineHighlights::runs(const TextRope& text, uint64_t line) const {
  std::vector<LineRun> out;
  if (line >= lines_.size() || line >= text.lines()) return out;
  const RopePlace start = text.line_start(line), end = text.line_end(line);
  read(text.bytes(start.bytes, end.bytes), line > 0 ? lines_[std::size_t(line - 1)].leaves : LineState{}, text,
       end.bytes, &out);
  return out;
}

}  // namespace hv::code
