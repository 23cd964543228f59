#pragma once
// What the two generators share beside the seed: kind matching, pitch
// limits, the kinds list of their messages and the read-back check.

#include <span>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::audio {

// Raised to 20 Hz, then lowered to 20,000 Hz.
float clamp_pitch(float hz);
// "a, b, c".
std::string join_names(std::span<const char* const> names);
// The object written as text and read back with parse_synth_desc: the
// object when it passes, else the reader's message unchanged.
Result<json::Value> self_checked(json::Value description);

}  // namespace hv::audio
