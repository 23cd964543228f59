#pragma once
// Plain-line output. Each message goes out in one write so lines from
// different threads never interleave.

#include <string_view>

namespace hv {

// Writes `text` followed by a line feed to standard output / error.
void out_line(std::string_view text);
void err_line(std::string_view text);
// Writes `text` unchanged (no line feed added).
void out_text(std::string_view text);
void err_text(std::string_view text);

// While one lives, what this thread writes through the four above to the
// streams it names goes nowhere: a command that gathers a game's errors
// says them itself, once, and an export's first line is its result.
class QuietLines {
 public:
  explicit QuietLines(bool out, bool err = true);
  ~QuietLines();
  QuietLines(const QuietLines&) = delete;
  QuietLines& operator=(const QuietLines&) = delete;

 private:
  bool was_out_, was_err_;
};

}  // namespace hv
