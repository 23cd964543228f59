#pragma once
// A span of time as people read it in messages.

#include <chrono>
#include <string>
#include <string_view>

namespace hv {

// Whole minutes and the seconds left over, "<m>m<between><s>s" ("2m5s",
// or "2m 5s" with a space between); a negative span reads as 0m0s.
std::string minutes_seconds(std::chrono::nanoseconds span, std::string_view between = {});

}  // namespace hv
