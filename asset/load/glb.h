#pragma once
// The binary container: a 12-byte header ("glTF", version 2, total length),
// a JSON chunk and an optional binary chunk.

#include <optional>
#include <string_view>

#include "platform/core/result.h"

namespace hv::asset::gltf {

struct GlbParts {
  std::string_view json;
  std::optional<std::string_view> bin;  // the binary chunk, a view into the input
};

// True when the bytes begin with the container's magic "glTF".
bool is_glb(std::string_view bytes);

// Splits a container into its chunks; the error is the reader's message.
Result<GlbParts> split_glb(std::string_view bytes);

}  // namespace hv::asset::gltf
