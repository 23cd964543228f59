#pragma once
// The words of the current document for local completion, kept by line so
// that an edit reads only the lines it changed: each line's words of three
// or more characters that begin with no digit, in order, and every word's
// count of lines, found by its lower-cased form.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "code/view/line_table.h"

namespace hv::code {

class DocumentWords {
 public:
  void build(std::string_view text, const LineTable& lines);
  // The rows of `change` read again from the text the table now describes.
  void update(std::string_view text, const LineTable& lines, const RowChange& change);
  // Up to `limit` words that begin with `prefix` (ASCII letters in either
  // case), other than `prefix` itself, in order of first appearance.
  std::vector<std::string> matching(std::string_view prefix, std::size_t limit) const;

  std::string path;
  uint64_t text_serial = 0;
  uint64_t version = 0;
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
  std::vector<std::vector<uint32_t>> rows_;             // each row's words, first appearance only
};

// The words of three or more characters not led by a digit in a line, in
// order, each once.
std::vector<std::string_view> completion_words(std::string_view line);

}  // namespace hv::code
