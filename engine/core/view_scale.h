#pragma once
// The render scale of the machine's quality tier, which the terrain's view
// distance follows. The window publishes it once its device exists; a run
// without a device never does, and the distance stays as described.

#include <optional>

namespace hv::engine {

void publish_view_scale(float scale);
std::optional<float> published_view_scale();

}  // namespace hv::engine
