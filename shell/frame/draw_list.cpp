/*
 * Fills a frame's draw list and reports changes of the collision-line switch. Culling runs first
 * because the lights are filled from its results.
 */
#include "shell/frame/draw_list.h"

#include "render/cull/frame_lists.h"

namespace hv::shell {

std::optional<bool> DrawListBuilder::build(render::InstanceView entities, const engine::RenderFrame& frame,
                                           const render::CullView& view, std::optional<render::ShadingMode> editing,
                                           render::DrawList& out, render::FrameOverlays& overlays, WorkerPool* pool) {
  cull_.build(entities, view, out, pool);
  render::fill_frame_lights(entities, cull_.cull_results(), cull_.lit(), out);
  render::FrameCull::add_scatter_sets(frame.scatter, view, out);
  render::fill_particles(frame.particles, view.camera, out);

  // The simulation draws its shapes only while someone looks at them.
  const bool lines_wanted = editing == render::ShadingMode::Collision;
  // Stays empty while the switch is unchanged. Entering the collision view gives true once and
  // leaving it gives false once; an empty `editing` never equals Collision, so leaving the editor
  // counts as leaving the view.
  std::optional<bool> send;
  if (lines_wanted != collision_lines_on_) {
    collision_lines_on_ = lines_wanted;
    send = lines_wanted;
  }
  if (lines_wanted) render::append_lines(overlays.lines, frame.physics_lines);
  return send;
}

}  // namespace hv::shell
