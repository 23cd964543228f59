#pragma once
// Which characters a {placeholder} name may hold: letters and digits of any
// script, "-", "." and "_".

#include <cstddef>
#include <cstdint>

namespace hv::engine {

bool is_letter_or_digit(char32_t c);

namespace detail {
struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};
// Sorted, not overlapping.
extern const CodeRange kNameCharRanges[];
extern const std::size_t kNameCharRangeCount;
}  // namespace detail

}  // namespace hv::engine
