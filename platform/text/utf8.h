#pragma once
// UTF-8 text: decoding one character, counting and cutting texts at
// character boundaries, and showing bytes that are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// Decodes one UTF-8 character at `text[i]`; returns its length (1 to 4) and
// sets `cp`, or returns 0 when the bytes there are not UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp);

// Appends the UTF-8 bytes of one character.
void append_utf8(std::string& out, char32_t cp);

// Counts Unicode scalar values; an invalid byte counts as one.
std::size_t count_chars(std::string_view text);

// `bytes` as UTF-8 text: every byte sequence that is not UTF-8 becomes U+FFFD.
// Paths on Linux are bytes; names shown to people go through this.
std::string lossy_utf8(std::string_view bytes);

// Cuts `text` to at most `max_bytes` bytes without splitting a UTF-8
// character; returns it unchanged when it already fits.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// The first `chars` characters of `text` (an invalid byte counts as one).
std::string_view first_chars(std::string_view text, std::size_t chars);
// The longest line of game output that is printed whole.
inline constexpr std::size_t kOutputLineBytes = 4096;

// A line of output kept to `max_bytes`: a longer text is cut at a character
// boundary and ends with "... (<n> bytes cut)", so a runaway print cannot
// flood the console or the output panel.
std::string cut_long_line(std::string_view text, std::size_t max_bytes = kOutputLineBytes);

}  // namespace hv
