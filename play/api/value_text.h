#pragma once
// The text form of any script value, as to_string, print, debug, ui, title,
// button and tr show it: whole numbers without a point, vectors as
// "vec3(x, y, z)", entities as "entity <id>", lists as [1, "a", [2]] (cut
// after 4,096 bytes of values, "table" from 64 levels down), other tables
// as "table".

#include <string>

#include "luau/vm/vm.h"

namespace hv::play::api {

std::string value_to_text(luau::Vm& vm, const luau::Value& value);

// A script number as text: whole values below 2^63 in size as integer
// digits ("-0" reads "0"), others in their shortest form without an
// exponent.
std::string number_text(double n);

}  // namespace hv::play::api
