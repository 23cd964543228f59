#pragma once
// Letter case folding for the commands' name and text filters.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hv::play {

// Every character in its Unicode lower-case form (Ä to ä, Σ to σ, Ж to ж,
// İ to i and a combining dot); bytes that are not UTF-8 stay as they are.
std::string lower_unicode(std::string_view text);

// How many characters of `text` lie wholly within the first `lowered_bytes`
// bytes of its lower case: where a place found in the lower case stands in
// the text as it is (İ lowers to two characters, so the two differ).
std::size_t chars_before_lowered(std::string_view text, std::size_t lowered_bytes);

namespace detail {
// Every step-th code point from first to last lowers to itself + delta.
struct LowerRun {
  std::uint32_t first, last;
  std::uint8_t step;
  std::int32_t delta;
};
extern const LowerRun kLowerRuns[];
extern const std::size_t kLowerRunCount;
}  // namespace detail

}  // namespace hv::play
