#pragma once
// Plain-line output. Each message goes out in one write so lines from
// different threads never interleave.

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// Writes `text` followed by a line feed to standard output / error.
void out_line(std::string_view text);
void err_line(std::string_view text);
// Writes `text` unchanged (no line feed added).
void out_text(std::string_view text);
void err_text(std::string_view text);

// Cuts `text` to at most `max_bytes` bytes without splitting a UTF-8
// character; returns it unchanged when it already fits.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// The longest line of game output that is printed whole.
inline constexpr std::size_t kOutputLineBytes = 4096;

// A line of output kept to `max_bytes`: a longer text is cut at a character
// boundary and ends with "... (<n> bytes cut)", so a runaway print cannot
// flood the console or the output panel.
std::string cut_long_line(std::string_view text, std::size_t max_bytes = kOutputLineBytes);

}  // namespace hv
