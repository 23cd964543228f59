#pragma once
// A texture made ready for upload on any thread: checked, its mip chain
// built and packed, and its colour summarised for global illumination.

#include "engine/assets/texture_upload.h"
#include "engine/assets/textures.h"
#include "platform/core/result.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

// The mip chain of build_mip_chain with the colour grid beside it. Fails,
// allocating nothing, with validate_texture_pixels' text; the renderer
// reports it as a GPU resource error. Each level is halved in parallel rows
// on `pool` (on the calling thread without one).
Result<PreparedTexture> prepare_texture(const TextureImage& texture, WorkerPool* pool);

}  // namespace hv::engine
