#pragma once
// A scene's `streaming` block: distance streaming of the entities the
// terrain parks. A block that is present has every value: keys left out
// take the defaults below, and null is refused.

#include "json/read/form.h"

namespace hv::engine {

// Entities without a script whose body is none or static are parked beyond
// `radius` metres from the camera and come back within it.
struct StreamingDesc {
  float radius = 300;
  bool operator==(const StreamingDesc&) const = default;
};

json::Form<StreamingDesc> json_form(json::Tag<StreamingDesc>);

}  // namespace hv::engine
