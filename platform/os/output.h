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

// While one lives, the lines this thread writes through the four above go
// nowhere: a game checked by a command prints its findings itself, once.
class QuietLines {
 public:
  QuietLines();
  ~QuietLines();
  QuietLines(const QuietLines&) = delete;
  QuietLines& operator=(const QuietLines&) = delete;

 private:
  bool was_;
};

}  // namespace hv
