#pragma once
// Layer 0 of the engine (helpers): texts of messages.
//
// Number texts of the world's messages that the json layer does not give.
// Quoted names and shortest number forms are quote, json::format_plain
// and json::format_debug (platform/text/quote.h, json/text/numbers.h).

#include <string>

namespace hv::engine {

// `value` with exactly `decimals` digits after the point; "inf", "-inf" and
// "NaN" for values that are not finite.
std::string float_fixed_text(float value, int decimals);

// json::format_plain of the value as a 32-bit number.
std::string num(float v);

}  // namespace hv::engine
