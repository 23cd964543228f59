#pragma once
// Reading and writing colours: a text (kept as written) or three channels,
// tried in that order. Anything else is "data did not match any variant of
// untagged enum Color"; a text that names no colour fails only when resolved.

#include "engine/math/color.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Color is a std::variant of standard types, so its form cannot be found by
// argument-dependent lookup: give it to the field explicitly.
json::Form<Color> color_form();

}  // namespace hv::engine
