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

// While one lives, what this thread writes to standard output through the
// calls above goes nowhere: the output of an export begins with its
// result, not with what the game printed as its check ran it.
class QuietOutput {
 public:
  QuietOutput();
  ~QuietOutput();
  QuietOutput(const QuietOutput&) = delete;
  QuietOutput& operator=(const QuietOutput&) = delete;

 private:
  bool was_;
};

}  // namespace hv
