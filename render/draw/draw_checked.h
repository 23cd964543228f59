#pragma once
// The renderer's direct draws. Each refuses a pipeline whose device lacks
// robust buffer access (reads past a buffer's end are then undefined), binds
// the pipeline and checks the draw against what the recorder has bound
// before recording it.

#include <expected>

#include "render/gpu/command_recorder.h"

namespace hv::render {

std::expected<void, ValidationError> draw_checked(CommandRecorder& recorder, const GraphicsPipeline& pipeline,
                                                  uint32_t vertex_count, uint32_t instance_count,
                                                  uint32_t first_instance);

std::expected<void, ValidationError> draw_indexed_checked(CommandRecorder& recorder, const GraphicsPipeline& pipeline,
                                                          uint32_t index_count, uint32_t instance_count,
                                                          uint32_t first_index, uint32_t first_instance);

// A refused draw as the renderer reports it: a GPU resource error.
RenderError draw_render_error(const ValidationError& error);

}  // namespace hv::render
