#pragma once
// The words of the current document for local completion: those of three
// or more characters that begin with no digit. They are looked for in the
// text when asked, from its start, until enough are found: no index of
// them is kept beside the text, whose every line may hold words of its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/text/text_rope.h"

namespace hv::code {

// Up to `limit` words that begin with `prefix` (ASCII letters in either
// case), other than `prefix` itself, in order of first appearance.
std::vector<std::string> matching_words(const TextRope& text, std::string_view prefix, std::size_t limit);
// Whether a word is one that completes `prefix` so.
bool completes(std::string_view word, std::string_view prefix);

struct CodeDocument;

// The same words for the keystrokes of one word: what the first look found
// (every match, up to a bound) is kept, and while the user types on in one
// line it is narrowed to the longer prefix and that line read again,
// instead of the whole text.
class CompletionWords {
 public:
  std::vector<std::string> matching(const CodeDocument& document, std::string_view prefix, std::size_t limit);

 private:
  struct Found {
    std::string word;
    uint64_t line = 0;  // where it first stands
  };
  // The kept words narrowed to `prefix` after typing in `line`; false when
  // only a whole look can tell.
  bool narrowed(const CodeDocument& document, std::string_view prefix, uint64_t line);

  struct Of {
    std::string path;
    uint64_t text_serial = 0, version = 0;
    bool valid = false;
  } of_;
  std::string prefix_;
  std::vector<Found> found_;
  bool complete_ = false;  // found_ holds every match of prefix_
};

// The words of three or more characters not led by a digit in a line, in
// order, each once.
std::vector<std::string_view> completion_words(std::string_view line);

}  // namespace hv::code
