#pragma once
// The one place where the world's entity records become the drawing side's
// instances: the extraction a window installs on the simulation thread,
// which fills each published frame's share, and the way back to that share
// from the frame on the main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sim/frame_extraction.h"
#include "render/records/frame_instance.h"

namespace hv::engine {
struct RenderFrame;
}

namespace hv::render {

// A frame's share: one instance per entity in the order of the frame's
// ids, and the lights they name, in the same order.
struct FrameInstances final : engine::FrameExtract {
  std::vector<FrameInstance> instances;
  std::vector<InstanceLight> lights;

  InstanceView view() const { return {instances, lights}; }
};

// The entity's pick id: its id while that fits in 32 bits, else 0 (none),
// so that no id ever names another entity.
std::uint32_t pick_id_of(engine::EntityId id);

// Refills `out` (keeping its storage) from the records, the posed meshes
// drawn in place of the records' own.
void extract_instances(const engine::FrameSource& source, FrameInstances& out);

class InstanceExtraction final : public engine::FrameExtraction {
 public:
  void extract(const engine::FrameSource& source, std::unique_ptr<engine::FrameExtract>& slot) const override;
};

// The frame's instances; none for a frame that no extraction filled.
InstanceView frame_instances(const engine::RenderFrame& frame);

}  // namespace hv::render
