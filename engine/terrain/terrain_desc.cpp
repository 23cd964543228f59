/*
 * Maps a feature to its kind word by variant index, so the word list must keep the order of
 * FeatureDesc's alternatives.
 */
#include "engine/terrain/terrain_desc.h"

namespace hv::engine {

const char* feature_kind(const FeatureDesc& feature) {
  static constexpr const char* kKinds[] = {"range", "hill", "plateau", "valley", "crater", "lake", "river", "flat"};
  return kKinds[feature.index()];
}

}  // namespace hv::engine
