#pragma once
// Reading and writing an entity's scale: one number for all three axes, or
// three numbers, tried in that order.

#include <optional>

#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// ScaleDesc is a std::variant of standard types: give its form explicitly.
json::Form<ScaleDesc> scale_form();

}  // namespace hv::engine
