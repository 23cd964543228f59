/*
 * Records direct draws into the recorder's command buffer after one shared preparation. Each draw
 * describes itself as a DrawShape, and prepare_draw() tests the device, binds the pipeline and has
 * the recorder check the shape; an error from it goes back to the caller and no draw command is
 * recorded.
 */
#include "render/draw/draw_checked.h"

namespace hv::render {

namespace {

std::expected<void, ValidationError> prepare_draw(CommandRecorder& recorder, const GraphicsPipeline& pipeline,
                                                  const DrawShape& shape) {
  // A pipeline without a device is refused in the same way. The test comes before the bind, so
  // this refusal leaves the recorder's bound pipeline as it was.
  if (!pipeline.device || !pipeline.device->features.robust_buffer_access)
    return std::unexpected(ValidationError{"", "draw calls need a device with robust_buffer_access enabled", {}, {}});
  // The bind comes before check_draw(), so a draw refused there leaves this pipeline bound.
  recorder.bind_pipeline(pipeline);
  return recorder.check_draw(pipeline, shape);
}

}  // namespace

std::expected<void, ValidationError> draw_checked(CommandRecorder& recorder, const GraphicsPipeline& pipeline,
                                                  uint32_t vertex_count, uint32_t instance_count,
                                                  uint32_t first_instance) {
  const DrawShape shape{false, vertex_count, instance_count, 0, first_instance};
  if (auto ready = prepare_draw(recorder, pipeline, shape); !ready) return ready;
  vkCmdDraw(recorder.handle(), vertex_count, instance_count, 0, first_instance);
  return {};
}

std::expected<void, ValidationError> draw_indexed_checked(CommandRecorder& recorder, const GraphicsPipeline& pipeline,
                                                          uint32_t index_count, uint32_t instance_count,
                                                          uint32_t first_index, uint32_t first_instance) {
  const DrawShape shape{true, index_count, instance_count, first_index, first_instance};
  if (auto ready = prepare_draw(recorder, pipeline, shape); !ready) return ready;
  vkCmdDrawIndexed(recorder.handle(), index_count, instance_count, first_index, 0, first_instance);
  return {};
}

RenderError draw_render_error(const ValidationError& error) {
  return RenderError{RenderErrorKind::Resource, validation_error_text(error)};
}

}  // namespace hv::render
