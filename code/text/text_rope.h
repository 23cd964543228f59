#pragma once
// A document's text as a rope: a balanced tree whose leaves hold pieces of
// the text of at most two kilobytes, each node counting its bytes, characters
// and line feeds and the lengths of its first, last and longest lines. An
// edit copies the path to the leaves it touches and shares the rest, so it
// costs the height of the tree and the bytes of those leaves, whatever the
// text's length; a copy of a rope is a snapshot that costs nothing until
// one of the two is edited, and two ropes that share pieces compare by
// their pointers. Lines and characters are found by walking the counts
// down, never by reading the text before them.
//
// A rope rather than a piece table: the counts it keeps answer a line's
// start and the longest line at once (the view needs both every frame), a
// snapshot of it is the saved text and the text a server last saw, and
// its pieces stay two kilobytes at most however the text was made.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hv::code {

class TextOp;

// The counts of a stretch of text. `first` and `last` are the characters
// before its first and after its last line feed (both all of them without
// one); `widest` is the longest line wholly between two of its feeds.
struct TextCounts {
  std::size_t bytes = 0;
  uint64_t chars = 0;
  uint64_t feeds = 0;
  uint64_t first = 0, last = 0, widest = 0;

  static TextCounts of(std::string_view text);
  // The counts of a stretch followed by another.
  TextCounts then(const TextCounts& next) const;
  // The longest line, in characters, of a whole text with these counts.
  uint64_t longest_line() const;
  bool operator==(const TextCounts&) const = default;
};

struct RopeNode;

// Where a line starts, in characters and in bytes.
struct RopePlace {
  uint64_t chars = 0;
  std::size_t bytes = 0;
  bool operator==(const RopePlace&) const = default;
};

class TextRope {
 public:
  TextRope();
  explicit TextRope(std::string_view text);

  std::size_t size() const;  // bytes
  bool empty() const { return size() == 0; }
  uint64_t chars() const;
  // Lines split at "\n": one more than the line feeds.
  uint64_t lines() const;
  uint64_t longest_line() const;
  const TextCounts& counts() const;

  std::string str() const;
  // Bytes [from, to), clamped to the text.
  std::string bytes(std::size_t from, std::size_t to) const;
  // Characters [start, start + count), fewer where the text ends first.
  std::string chars_text(uint64_t start, uint64_t count) const;
  // The pieces of bytes [from, to) in order, handed to `each`; the pieces
  // are the rope's leaves and never cut a character.
  void pieces(std::size_t from, std::size_t to, const std::function<void(std::string_view)>& each) const;
  // The same until `each` answers false; false when it did.
  bool scan_pieces(std::size_t from, std::size_t to, const std::function<bool(std::string_view)>& each) const;
  // The byte at `at`; 0 past the end.
  char byte_at(std::size_t at) const;

  // Characters and bytes, each clamped to the text.
  std::size_t byte_of_char(uint64_t index) const;
  uint64_t char_of_byte(std::size_t byte) const;

  // 0-based lines: where one starts (a line past the last is the last),
  // which line holds a character or a byte, a line's length in characters
  // and its text without the feed.
  RopePlace line_start(uint64_t line) const;
  uint64_t line_of_char(uint64_t index) const;
  uint64_t line_of_byte(std::size_t byte) const;
  uint64_t line_chars(uint64_t line) const;
  std::string line_text(uint64_t line) const;
  // The place where a line ends (before its feed, or the text's end).
  RopePlace line_end(uint64_t line) const;

  // Characters [from, to) replaced by `with`, both clamped to the text.
  void replace(uint64_t from, uint64_t to, std::string_view with);
  // The same in bytes, which must lie on character boundaries.
  void replace_bytes(std::size_t from, std::size_t to, std::string_view with);
  // An edit applied: false, and nothing changed, when it is for a text of
  // another length.
  bool apply(const TextOp& op);

  // Same text; ropes that share pieces compare without reading them.
  bool operator==(const TextRope& other) const;
  bool operator==(std::string_view other) const;
  // The two are one snapshot: no edit divided them.
  bool same_snapshot(const TextRope& other) const { return root_ == other.root_; }

 private:
  friend class RopeBuilder;
  friend class RopeLines;
  explicit TextRope(std::shared_ptr<const RopeNode> root) : root_(std::move(root)) {}
  std::shared_ptr<const RopeNode> root_;
};

// A rope made from pieces given in order, copied into leaves that are
// counted whole once filled: a text made along a walk (an edit of many
// small parts) becomes a rope without a whole copy of it first.
class RopeBuilder {
 public:
  // `piece` after all given so far; its line feeds returned. A piece ends on
  // a character boundary.
  uint64_t append(std::string_view piece);
  TextRope finish();

 private:
  void cut();
  std::string leaf_;
  std::vector<std::shared_ptr<const RopeNode>> leaves_;
};

// The lines of a rope read in rising order, each found from where the one
// before it was: a line near the last costs the bytes between them, a far
// one the height of the tree. The rope must outlive the reader unedited.
class RopeLines {
 public:
  explicit RopeLines(const TextRope& text) : text_(text) {}
  // Line `line` (0-based) without its feed; past the last line, empty. A
  // line before the one last read is found again from the top. The text
  // stays valid until the next call.
  std::string_view line(uint64_t line);
  // Where the line last read starts, in bytes.
  std::size_t line_start_byte() const { return leaf_bytes_ + at_; }

 private:
  void seek(uint64_t line);
  const TextRope& text_;
  const RopeNode* leaf_ = nullptr;
  std::size_t leaf_bytes_ = 0;  // of the text before the leaf
  uint64_t leaf_feeds_ = 0;     // the same, in line feeds
  std::size_t at_ = 0;          // where line `at_line_` starts in the leaf (its end when in the next)
  uint64_t at_line_ = 0;
  std::string joined_;  // a line over several leaves
};

// The text, for test failures and logs.
std::ostream& operator<<(std::ostream& out, const TextRope& text);

}  // namespace hv::code
