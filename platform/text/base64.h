#pragma once
// Standard base64 (RFC 4648: A-Z a-z 0-9 + /, "=" padding, no line breaks).

#include <optional>
#include <string>
#include <string_view>

namespace hv {

std::string base64_encode(std::string_view bytes);

// Strict decoding for texts that peers send: the length is a multiple of 4,
// only the last group may end in one or two "=", and every other character
// is in the alphabet (white space, line breaks, "-" and "_" fail). The
// unused bits of a padded last group are not looked at. Nothing when the
// text is refused.
std::optional<std::string> decode_base64(std::string_view text);
// The same into `out` (its storage reused); false, and `out` empty, when
// the text is refused.
bool decode_base64_into(std::string_view text, std::string& out);

// The URL-safe alphabet ("-" and "_") without padding, for tokens that
// people copy and paste; decoding is strict, nothing when refused.
std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace hv
