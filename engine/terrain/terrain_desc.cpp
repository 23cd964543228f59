#include "engine/terrain/terrain_desc.h"

#include <cmath>

namespace hv::engine {

const char* feature_kind(const FeatureDesc& feature) {
  static constexpr const char* kKinds[] = {"range", "hill", "plateau", "valley", "crater", "lake", "river", "flat"};
  return kKinds[feature.index()];
}

json::Value pair_to_json(Pair pair) {
  auto number = [](float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
  return json::Value::array({number(pair[0]), number(pair[1])});
}

}  // namespace hv::engine
