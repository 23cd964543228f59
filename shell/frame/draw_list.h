#pragma once
// The frame's draw list in one step: the culled and batched instances, the
// terrain's scatter sets, the local lights in view and the particles in
// drawing order; and, in the editor's collision view, the physics shapes as
// lines among the frame's overlays.

#include <optional>
#include <span>

#include "engine/sim/frame_mailbox.h"
#include "render/cull/frame_cull.h"
#include "render/records/frame_overlays.h"
#include "render/scene/frame_uniforms.h"

namespace hv {
class WorkerPool;
}

namespace hv::shell {

class DrawListBuilder {
 public:
  // Fills `out` from the interpolated instances (one per entity of `frame`,
  // naming its lights) and the frame's scatter sets and particles, and
  // adds the frame's collision lines to `overlays`. `editing` is the
  // editor's shading mode while the editor is on, nothing outside it.
  // Gives the switch of the simulation's collision lines to send, when it
  // changed; outside the editor they are switched off.
  std::optional<bool> build(render::InstanceView entities, const engine::RenderFrame& frame,
                            const render::CullView& view, std::optional<render::ShadingMode> editing,
                            render::DrawList& out, render::FrameOverlays& overlays, WorkerPool* pool);

 private:
  render::FrameCull cull_;
  bool collision_lines_on_ = false;  // the last switch sent
};

}  // namespace hv::shell
