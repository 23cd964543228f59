#pragma once
// The words of the current document for local completion, kept by line so
// that an edit reads only the lines it changed: each line's words of three
// or more characters that begin with no digit, in order, and every word's
// count of lines, found by its lower-cased form.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "code/text/line_changes.h"
#include "code/text/line_list.h"
#include "code/text/text_rope.h"

namespace hv::code {

class DocumentWords {
 public:
  void build(const TextRope& text);
  // The words of the lines of one edit (line_changes) forgotten; edits are
  // noted in the order they were made.
  void note(std::span<const LineChange> changes);
  // The lines noted since read from `text`, the text after the edits.
  void settle(const TextRope& text);
  // Up to `limit` words that begin with `prefix` (ASCII letters in either
  // case), other than `prefix` itself, in order of first appearance.
  std::vector<std::string> matching(std::string_view prefix, std::size_t limit) const;

  bool built = false;

 private:
  struct Entry {
    std::string word;
    uint32_t lines = 0;  // 0: a free slot
  };
  std::vector<uint32_t> read_line(std::string_view line);
  void drop_line(const std::vector<uint32_t>& ids);

  std::vector<Entry> entries_;
  std::vector<uint32_t> free_;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> ids_;
  std::set<std::pair<std::string, uint32_t>> folded_;  // lower-cased word, id
  struct Row {
    std::vector<uint32_t> ids;  // the line's words, first appearance only
    bool fresh = true;          // given way to an edit, not read since
  };
  LineList<Row> rows_;
  bool unsettled_ = false;
  std::size_t low_ = 0, high_ = 0;  // every fresh row lies within
};

// The words of three or more characters not led by a digit in a line, in
// order, each once.
std::vector<std::string_view> completion_words(std::string_view line);

}  // namespace hv::code
