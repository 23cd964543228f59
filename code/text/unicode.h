#pragma once
// Unicode properties of single characters and full lower-casing, as the
// Unicode standard gives them (through ICU); ASCII is answered without a
// table lookup.

#include <cstddef>
#include <string>
#include <string_view>

namespace hv::code {

// One character of a text and its length in bytes; a byte that is not
// UTF-8 reads as U+FFFD of length 1.
struct TextChar {
  char32_t c = 0;
  std::size_t len = 1;
};
TextChar char_at(std::string_view text, std::size_t i);

bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

// Every character in its full lower-case form (one character may become
// several); bytes that are not UTF-8 read as U+FFFD.
std::string lower_case(std::string_view text);

}  // namespace hv::code
