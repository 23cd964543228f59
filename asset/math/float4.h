#pragma once
// Four floats worked on as one value, for the per-vertex loops of the bake:
// each operation acts on the four lanes apart and rounds every lane just as
// the same operation on one float does, so a lane holds exactly the number
// the scalar expression written in the same order gives.

#include <cstring>

namespace hv::asset {

using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline Float4 splat4(float x) { return Float4{x, x, x, x}; }

}  // namespace hv::asset
