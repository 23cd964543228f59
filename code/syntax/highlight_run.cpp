/*
 * Runs a line highlighter over a whole text and turns its line-relative runs into runs over the
 * text. highlight_whole walks from feed to feed and gives each line the state the line before
 * returned. A line's runs pass through Shifted, which adds the line's start, into one JoinedRuns
 * that lives for the whole walk and makes one run of a token carried over a feed. JoinedRuns holds
 * a run back, so the last one comes out only at the closing flush.
 */
#include "code/syntax/highlight_run.h"

#include <optional>
#include <string_view>

namespace hv::code {

std::size_t palette_slot(HighlightKind kind) {
  switch (kind) {
    case HighlightKind::Heading:
      return 0;
    case HighlightKind::Emphasis:
      return 10;
    case HighlightKind::Section:
      return 6;
    default:
      return static_cast<std::size_t>(kind);
  }
}

HighlightKind carried_kind(const LineState& state) {
  if (state.mode == LineState::Mode::Comment) return state.doc ? HighlightKind::DocComment : HighlightKind::Comment;
  return HighlightKind::String;
}

namespace {

// Holds back each run until the next: a run that reaches a line's end while
// the line hands a token on takes the feed and the next line's first run.
class JoinedRuns final : public RunSink {
 public:
  explicit JoinedRuns(RunSink& out) : out_(out) {}
  void run(std::size_t start, std::size_t end, HighlightKind kind) override {
    const bool joins = join_ && pending_ && pending_->end == start && pending_->kind == kind;
    join_ = false;
    if (joins) {
      pending_->end = end;
      return;
    }
    flush();
    pending_ = HighlightRun{start, end, kind};
  }
  void carry_over(std::size_t line_end) {
    // An empty line inside a comment may hand no run at all: the held run then already ends at
    // that line's feed, so it is stretched again.
    if (pending_ && pending_->end == line_end) {
      pending_->end = line_end + 1;
      join_ = true;
    }
  }
  void flush() {
    if (pending_) out_.run(pending_->start, pending_->end, pending_->kind);
    pending_.reset();
  }

 private:
  RunSink& out_;
  std::optional<HighlightRun> pending_;
  bool join_ = false;
};

class Shifted final : public RunSink {
 public:
  Shifted(RunSink& out, std::size_t base) : out_(out), base_(base) {}
  void run(std::size_t start, std::size_t end, HighlightKind kind) override { out_.run(base_ + start, base_ + end, kind); }

 private:
  RunSink& out_;
  std::size_t base_;
};

class TextPeek final : public LinePeek {
 public:
  TextPeek(std::string_view text, std::size_t from) : text_(text), from_(from) {}
  char next_visible() override {
    for (std::size_t i = from_; i < text_.size(); ++i)
      if (text_[i] != ' ' && text_[i] != '\t' && text_[i] != '\r' && text_[i] != '\n') return text_[i];
    return 0;
  }

 private:
  std::string_view text_;
  std::size_t from_;
};

}  // namespace

void highlight_whole(std::string_view text, LineHighlighter line, RunSink& out) {
  JoinedRuns joined(out);
  LineState state;
  for (std::size_t at = 0;;) {
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    Shifted shifted(joined, at);
    TextPeek peek(text, end);
    state = line(text.substr(at, end - at), state, shifted, peek);
    // Tested after the line is read, so a text that ends in a feed still has its last, empty line
    // read.
    if (feed == std::string_view::npos) break;
    if (state.mode != LineState::Mode::Plain) joined.carry_over(end);
    at = feed + 1;
  }
  joined.flush();
}

SyntaxPalette syntax_palette(const ui::Theme& theme) {
  static const int first = [] {
    int i = 0;
    while (i < ui::kThemeColourCount && std::string_view(ui::theme_colour_name(i)) != "code_1") ++i;
    return i;
  }();
  const ui::Rgba* colours = ui::theme_colours(theme);
  SyntaxPalette palette;
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = colours[static_cast<std::size_t>(first) + i];
  return palette;
}

}  // namespace hv::code
