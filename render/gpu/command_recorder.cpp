/*
 * Turns requests on images, bindings and draws into Vulkan commands in one command buffer, and
 * keeps a CPU-side record of them as it goes. Image moves go through `transition_together`, which
 * takes the old side of a barrier from the image's own state and then overwrites that state, so
 * calls must be made in the order the GPU is to run them. The bind, push and dynamic state methods
 * note what they set; `check_draw` compares a pipeline and a draw with those notes and records
 * nothing. Copies and blits move their images themselves and so belong outside a rendering
 * instance, while the rectangle clears need one active.
 */
#include "render/gpu/command_recorder.h"

#include <algorithm>
#include <cmath>

#include "render/gpu/uncovered_rects.h"

namespace hv::render {

namespace {

// Gives the layout, stages and accesses of a use. The same triple serves as the destination of the
// barrier into the use and, once stored in the image, as the source of the next barrier out of it,
// so a stage left out here would go unwaited for on both sides.
ImageState state_for_use(ImageUse use) {
  switch (use) {
    case ImageUse::ColorAttachment:
      return {VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT};
    case ImageUse::DepthAttachment:
      // Depth is loaded and tested in the early tests but may be written and stored in the late
      // ones, so a barrier has to name both.
      return {VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
              VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
              VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT};
    case ImageUse::TransferSource:
      return {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT,
              VK_ACCESS_2_TRANSFER_READ_BIT};
    case ImageUse::TransferDestination:
      return {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
              VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_CLEAR_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT,
              VK_ACCESS_2_TRANSFER_WRITE_BIT};
    case ImageUse::Sampled:
      return {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
              VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
              VK_ACCESS_2_SHADER_SAMPLED_READ_BIT};
    case ImageUse::Storage:
      // Storage images cannot be accessed in the attachment or read-only layouts, hence the
      // general one.
      return {VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT};
    case ImageUse::Present:
      // The present waits on the submission's semaphore; nothing in the queue follows.
      return {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE};
    case ImageUse::HostRead: return {VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT};
  }
  return {};
}

// Bytes per index; a type not named here counts as four, the size of a 32-bit index.
uint32_t index_size(VkIndexType type) {
  switch (type) {
    case VK_INDEX_TYPE_UINT16: return 2;
    case VK_INDEX_TYPE_UINT8_EXT: return 1;
    default: return 4;
  }
}

// Builds the failure `check_draw` returns: what is wrong, what would mend it where that is known,
// and the identifiers of the Vulkan rules concerned.
std::unexpected<ValidationError> refuse(std::string problem, std::vector<std::string> vuids,
                                        std::vector<std::string> requires_one_of = {}) {
  return std::unexpected(ValidationError{"draw", std::move(problem), std::move(requires_one_of), std::move(vuids)});
}

}  // namespace

CommandRecorder::CommandRecorder(std::shared_ptr<Device> device, VkCommandBuffer buffer, bool graphics_queue)
    : device_(std::move(device)), buffer_(buffer), graphics_(graphics_queue) {}

void CommandRecorder::transition(TrackedImage& image, ImageUse use, bool discard) {
  TrackedImage* one = &image;
  transition_together(std::span(&one, 1), use, discard);
}

// Records one barrier command for all the images and updates each tracked state at once, before
// the GPU has done anything. Moving an image to the use it already has still gives a barrier,
// which is what orders two writes of the same kind.
void CommandRecorder::transition_together(std::span<TrackedImage* const> images, ImageUse use, bool discard) {
  if (images.empty()) return;
  const ImageState target = state_for_use(use);
  std::vector<VkImageMemoryBarrier2> barriers;
  barriers.reserve(images.size());
  for (TrackedImage* image : images) {
    // Only the first move of an image saves its state, so a later one cannot replace the state
    // from before the recording with one from the middle of it. The list holds plain pointers, so
    // the images must still exist if `restore_image_states` is called.
    if (std::none_of(before_.begin(), before_.end(), [&](const auto& b) { return b.first == image; }))
      before_.emplace_back(image, image->state);
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.srcStageMask = image->state.stage;
    barrier.srcAccessMask = image->state.access;
    barrier.dstStageMask = target.stage;
    barrier.dstAccessMask = target.access;
    // An undefined old layout lets the driver drop the contents. The source stage and access stay
    // those of the last use even then, so the new use still waits for the earlier work.
    barrier.oldLayout = discard ? VK_IMAGE_LAYOUT_UNDEFINED : image->state.layout;
    barrier.newLayout = target.layout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image->handle;
    // The barrier covers all mip levels and the image's own layers, because one state is tracked
    // for the whole image; levels cannot stand in different layouts.
    barrier.subresourceRange = {image->aspect, 0, image->mip_levels, image->base_layer, image->layer_count};
    barriers.push_back(barrier);
    image->state = target;
  }
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.imageMemoryBarrierCount = uint32_t(barriers.size());
  dependency.pImageMemoryBarriers = barriers.data();
  vkCmdPipelineBarrier2(buffer_, &dependency);
}

// Undoes only the CPU-side tracking. Without it, an image moved by a discarded recording would
// claim a layout the GPU never gave it, and the next barrier would start from the wrong one.
void CommandRecorder::restore_image_states() {
  for (auto it = before_.rbegin(); it != before_.rend(); ++it) it->first->state = it->second;
  before_.clear();
}

// Moves the attachments, begins dynamic rendering and notes the formats for `check_draw`. All the
// transitions come before `vkCmdBeginRendering`, since layout changes are not allowed inside the
// instance.
void CommandRecorder::begin_rendering(const RenderingSetup& setup) {
  std::vector<VkRenderingAttachmentInfo> colors;
  RenderingFormats formats;
  formats.view_mask = setup.view_mask;
  for (const ColorAttachment& c : setup.colors) {
    // Old contents are dropped exactly when they are not loaded; a discarding move followed by a
    // load would read undefined pixels.
    transition(*c.image, ImageUse::ColorAttachment, c.clear.has_value() || c.discard);
    VkRenderingAttachmentInfo info{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    info.imageView = c.view ? c.view : c.image->view;
    info.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    info.loadOp = c.clear     ? VK_ATTACHMENT_LOAD_OP_CLEAR
                  : c.discard ? VK_ATTACHMENT_LOAD_OP_DONT_CARE
                              : VK_ATTACHMENT_LOAD_OP_LOAD;
    info.storeOp = c.store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    if (c.clear) info.clearValue.color = *c.clear;
    if (c.resolve) {
      // The average overwrites the resolve target over the render area, so its old contents are
      // dropped.
      transition(*c.resolve, ImageUse::ColorAttachment, true);
      info.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
      info.resolveImageView = c.resolve->view;
      info.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    }
    colors.push_back(info);
    // With a substitute view the pipeline must match that view's format, not the image's.
    formats.colors.push_back(c.view ? c.view_format : c.image->format);
  }
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
  if (setup.depth) {
    // A depth image moved beforehand gets no second barrier here, so it must really be in the
    // depth attachment layout by now.
    if (!setup.depth->moved) transition(*setup.depth->image, ImageUse::DepthAttachment, setup.depth->clear.has_value());
    depth.imageView = setup.depth->image->view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = setup.depth->clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    depth.storeOp = setup.depth->store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    if (setup.depth->clear) depth.clearValue.depthStencil = {*setup.depth->clear, 0};
    info.pDepthAttachment = &depth;
    formats.depth = setup.depth->image->format;
  }
  info.renderArea = {{0, 0}, setup.extent};
  info.layerCount = setup.layers;
  info.viewMask = setup.view_mask;
  info.colorAttachmentCount = static_cast<uint32_t>(colors.size());
  info.pColorAttachments = colors.data();
  vkCmdBeginRendering(buffer_, &info);
  rendering_ = formats;
}

// Bindings and dynamic state stay noted past the end; only the formats go, so `check_draw` refuses
// draws until the next `begin_rendering` and `end_pass` may stamp again.
void CommandRecorder::end_rendering() {
  vkCmdEndRendering(buffer_);
  rendering_.reset();
}

// Nothing is noted here: `check_draw` is handed its pipeline, so the caller has to pass the one
// that is bound.
void CommandRecorder::bind_pipeline(const GraphicsPipeline& pipeline) {
  vkCmdBindPipeline(buffer_, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.handle);
}

// Uses the compute bind point, which is separate from the graphics one, so the noted graphics sets
// stay true. The images the shader uses must have been moved to their uses before this call.
void CommandRecorder::dispatch(const ComputePipeline& pipeline, VkDescriptorSet set, uint32_t groups_x,
                               uint32_t groups_y) {
  vkCmdBindPipeline(buffer_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.handle);
  vkCmdBindDescriptorSets(buffer_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.layout->handle, 0, 1, &set, 0, nullptr);
  vkCmdDispatch(buffer_, groups_x, groups_y, 1);
}

void CommandRecorder::bind_descriptor_set(const PipelineLayout& layout, uint32_t set, VkDescriptorSet descriptor_set) {
  vkCmdBindDescriptorSets(buffer_, VK_PIPELINE_BIND_POINT_GRAPHICS, layout.handle, set, 1, &descriptor_set, 0,
                          nullptr);
  // Notes the bindings of the layout the set was bound with, not the set itself. They are compared
  // by value later, so another layout with equal bindings at this index also passes. An index past
  // the layout's sets is noted as having no bindings.
  sets_[set] = BoundSet{set < layout.sets.size() ? layout.sets[set] : std::vector<DescriptorBinding>{}};
}

void CommandRecorder::push_constants(const PipelineLayout& layout, VkShaderStageFlags stages, uint32_t offset,
                                     uint32_t size, const void* data) {
  vkCmdPushConstants(buffer_, layout.handle, stages, offset, size, data);
  // Pushes add up rather than replace each other; `check_draw` looks for one among them that
  // covers a whole range.
  pushed_.push_back(PushRange{stages, offset, size});
}

void CommandRecorder::set_viewport(const VkViewport& viewport) {
  vkCmdSetViewport(buffer_, 0, 1, &viewport);
  // A state once set stays counted for the rest of the recording, whichever pipeline is bound
  // next.
  dynamic_set_.insert(VK_DYNAMIC_STATE_VIEWPORT);
}

void CommandRecorder::set_scissor(const VkRect2D& scissor) {
  vkCmdSetScissor(buffer_, 0, 1, &scissor);
  dynamic_set_.insert(VK_DYNAMIC_STATE_SCISSOR);
}

void CommandRecorder::bind_vertex_buffer(uint32_t binding, const Buffer& buffer, VkDeviceSize offset) {
  vkCmdBindVertexBuffers(buffer_, binding, 1, &buffer.handle, &offset);
  // Notes the bytes left after the offset: 1024 bytes bound at 256 leave 768. An offset at or past
  // the end leaves 0, where the unsigned subtraction would wrap to a huge size.
  vertex_[binding] = BoundVertex{offset < buffer.size ? buffer.size - offset : 0};
}

void CommandRecorder::bind_index_buffer(const Buffer& buffer, VkDeviceSize offset, VkIndexType type) {
  vkCmdBindIndexBuffer(buffer_, buffer.handle, offset, type);
  index_ = BoundIndex{offset < buffer.size ? buffer.size - offset : 0, type};
}

// Returns at the first problem, so the order matters: the tests further down read `rendering_` and
// rely on it having been found present here.
std::expected<void, ValidationError> CommandRecorder::check_draw(const GraphicsPipeline& pipeline,
                                                                 const DrawShape& shape) const {
  if (!graphics_)
    return refuse("the command buffer's queue family does not support graphics", {"VUID-vkCmdDraw-commandBuffer-cmdpool"});
  if (!rendering_)
    return refuse("no dynamic rendering instance is active", {"VUID-vkCmdDraw-renderpass"},
                  {"begin_rendering before the draw"});
  if (rendering_->colors != pipeline.formats.colors || rendering_->depth != pipeline.formats.depth ||
      rendering_->view_mask != pipeline.formats.view_mask)
    return refuse("the pipeline was built for other attachment formats or view mask than the rendering instance has",
                  {"VUID-vkCmdDraw-colorAttachmentCount-06180", "VUID-vkCmdDraw-dynamicRenderingUnusedAttachments-08911",
                   "VUID-vkCmdDraw-viewMask-06178"});
  const PipelineLayout& layout = *pipeline.layout;
  for (uint32_t set = 0; set < layout.sets.size(); ++set) {
    // Sets without bindings, and sets the pipeline does not use, may stay unbound.
    if (layout.sets[set].empty()) continue;
    if (std::find(pipeline.used_sets.begin(), pipeline.used_sets.end(), set) == pipeline.used_sets.end()) continue;
    auto bound = sets_.find(set);
    if (bound == sets_.end())
      return refuse("descriptor set " + std::to_string(set) + " is not bound", {"VUID-vkCmdDraw-None-08600"});
    if (bound->second.bindings != layout.sets[set])
      return refuse("descriptor set " + std::to_string(set) + " was bound with a layout the pipeline's does not match",
                    {"VUID-vkCmdDraw-None-08600"});
  }
  for (const PushRange& need : layout.push_ranges) {
    // A single push must include all the stages and the whole byte range. For a need of bytes 0 to
    // 64, a push of 0 to 80 will do, but one of 16 to 80 will not, nor will two pushes of half the
    // range each.
    const bool covered = std::any_of(pushed_.begin(), pushed_.end(), [&](const PushRange& p) {
      return (p.stages & need.stages) == need.stages && p.offset <= need.offset &&
             p.offset + p.size >= need.offset + need.size;
    });
    if (!covered) return refuse("push constants are not set", {"VUID-vkCmdDraw-maintenance4-08602"});
  }
  for (VkDynamicState state : pipeline.dynamic_states) {
    if (!dynamic_set_.contains(state))
      return refuse(state == VK_DYNAMIC_STATE_VIEWPORT ? "the viewport is not set"
                                                       : "a dynamic state of the pipeline is not set",
                    {"VUID-vkCmdDraw-None-07831"});
  }
  for (const VertexBindingUse& use : pipeline.vertex_bindings) {
    auto bound = vertex_.find(use.binding);
    if (bound == vertex_.end())
      return refuse("no vertex buffer is bound at binding " + std::to_string(use.binding),
                    {"VUID-vkCmdDraw-None-04007"});
    // The number of elements the draw reads from this binding. Zero skips the size test, so for an
    // indexed draw a per-vertex buffer is only checked for being bound.
    uint64_t elements = 0;
    if (use.rate == VK_VERTEX_INPUT_RATE_VERTEX) {
      elements = shape.indexed ? 0 : shape.count;  // indexed draws read where the indices say
    } else {
      // Instances are read from `first_instance` on, so those before it count towards the size
      // too; widening first keeps the sum from wrapping.
      elements = uint64_t(shape.first_instance) + shape.instances;
    }
    if (elements > 0) {
      // The last element needs only its reach, not a full stride. Three vertices of stride 32 and
      // reach 24 need 2 * 32 + 24 = 88 bytes, not 96.
      const uint64_t needed = (elements - 1) * use.stride + use.reach;
      if (needed > bound->second.available)
        return refuse("the vertex buffer at binding " + std::to_string(use.binding) + " holds " +
                          std::to_string(bound->second.available) + " bytes but the draw reads " +
                          std::to_string(needed),
                      {"VUID-vkCmdDraw-None-02721"});
    }
  }
  if (shape.indexed) {
    if (!index_) return refuse("no index buffer is bound", {"VUID-vkCmdDrawIndexed-None-07312"});
    // Bytes up to the last index read: from index 6, 36 indices of 16 bits need (6 + 36) * 2 = 84
    // bytes after the bound offset.
    const uint64_t needed = (uint64_t(shape.first_index) + shape.count) * index_size(index_->type);
    if (needed > index_->available)
      return refuse("the index buffer holds " + std::to_string(index_->available / index_size(index_->type)) +
                        " indices but the draw reads up to " +
                        std::to_string(uint64_t(shape.first_index) + shape.count),
                    {"VUID-vkCmdDrawIndexed-robustBufferAccess2-07825"});
  }
  // The limit is on the highest instance index, one less than the end of the range; the test for
  // zero instances keeps that subtraction from wrapping.
  if (rendering_->view_mask != 0 && shape.instances > 0 &&
      uint64_t(shape.first_instance) + shape.instances - 1 > device_->max_multiview_instance_index)
    return refuse("the instances drawn exceed the device's largest multiview instance index",
                  {"VUID-vkCmdDraw-maxMultiviewInstanceIndex-02688"});
  return {};
}

// Waiting for a fence does not by itself make device writes visible to host reads, so this memory
// barrier is needed before the submission ends.
void barrier_to_host(VkCommandBuffer commands, VkPipelineStageFlags2 stage, VkAccessFlags2 access) {
  VkMemoryBarrier2 to_host{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
  to_host.srcStageMask = stage;
  to_host.srcAccessMask = access;
  to_host.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
  to_host.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
  VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dependency.memoryBarrierCount = 1;
  dependency.pMemoryBarriers = &to_host;
  vkCmdPipelineBarrier2(commands, &dependency);
}

// The image is left as a transfer source afterwards; its next use needs its own transition.
void CommandRecorder::copy_image_to_buffer(TrackedImage& image, const Buffer& buffer) {
  transition(image, ImageUse::TransferSource);
  VkBufferImageCopy region{};
  region.imageSubresource = {image.aspect, 0, 0, 1};
  region.imageExtent = {image.extent.width, image.extent.height, 1};
  vkCmdCopyImageToBuffer(buffer_, image.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.handle, 1, &region);
  // The host reads the buffer after the frame's fence.
  barrier_to_host(buffer_, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT);
}

// Clips the copy to the target. Copying 800 x 600 to (600, 0) of a 1280 x 720 image takes 680 x
// 600 pixels from the source's top left corner. Negative offsets count as 0.
void CommandRecorder::copy_image(TrackedImage& from, TrackedImage& to, VkOffset2D to_offset) {
  const uint32_t x = uint32_t(std::max(to_offset.x, 0)), y = uint32_t(std::max(to_offset.y, 0));
  // Returns before any barrier, so both images keep their states; it also keeps the subtractions
  // in the extent below from wrapping.
  if (x >= to.extent.width || y >= to.extent.height) return;
  const bool whole = x == 0 && y == 0 && from.extent.width >= to.extent.width && from.extent.height >= to.extent.height;
  transition(from, ImageUse::TransferSource);
  // A copy into part of the image keeps the rest of it.
  transition(to, ImageUse::TransferDestination, whole);
  VkImageCopy region{};
  region.srcSubresource = {from.aspect, 0, 0, 1};
  region.dstSubresource = {to.aspect, 0, 0, 1};
  region.dstOffset = {int32_t(x), int32_t(y), 0};
  region.extent = {std::min(from.extent.width, to.extent.width - x), std::min(from.extent.height, to.extent.height - y),
                   1};
  vkCmdCopyImage(buffer_, from.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.handle,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Clamps both corners into the image. An area at (-10, 20) of 50 x 100 in an extent of 100 x 80
// becomes (0, 20) of 40 x 60.
VkRect2D clipped_rect(const VkRect2D& area, VkExtent2D extent) {
  const int64_t x0 = std::clamp<int64_t>(area.offset.x, 0, extent.width);
  const int64_t y0 = std::clamp<int64_t>(area.offset.y, 0, extent.height);
  // The sum is taken in 64 bits because an offset plus an extent can exceed 32 signed bits.
  // Clamping from `x0` up keeps the width from going negative, so an area wholly outside comes out
  // empty.
  const int64_t x1 = std::clamp<int64_t>(int64_t(area.offset.x) + area.extent.width, x0, extent.width);
  const int64_t y1 = std::clamp<int64_t>(int64_t(area.offset.y) + area.extent.height, y0, extent.height);
  return VkRect2D{{int32_t(x0), int32_t(y0)}, {uint32_t(x1 - x0), uint32_t(y1 - y0)}};
}

void CommandRecorder::clear_outside(const VkRect2D& keep, VkExtent2D extent, std::span<const VkRect2D> covered) {
  const VkRect2D kept = clipped_rect(keep, extent);
  const int64_t x0 = kept.offset.x, y0 = kept.offset.y;
  const int64_t x1 = x0 + kept.extent.width, y1 = y0 + kept.extent.height;
  // The bands above and below span the whole width; those beside the kept
  // part only its height.
  std::vector<VkRect2D> bands;
  // Drops empty bands. Keeping (0, 20) of 40 x 60 in 100 x 80 leaves two: 100 x 20 above, and 60 x
  // 60 to the right from (40, 20). If the kept part is empty, the bands still tile the whole
  // extent.
  const auto band = [&](int64_t bx0, int64_t by0, int64_t bx1, int64_t by1) {
    if (bx1 > bx0 && by1 > by0)
      bands.push_back({{int32_t(bx0), int32_t(by0)}, {uint32_t(bx1 - bx0), uint32_t(by1 - by0)}});
  };
  band(0, 0, extent.width, y0);
  band(0, y1, extent.width, extent.height);
  band(0, y0, x0, y1);
  band(x1, y0, extent.width, y1);
  if (!covered.empty()) bands = uncovered_rects(std::move(bands), covered);
  fill_rects(bands, VkClearColorValue{{0, 0, 0, 1}});
}

void CommandRecorder::fill_rects(std::span<const VkRect2D> rects, VkClearColorValue colour) {
  // `vkCmdClearAttachments` does not accept a count of zero rectangles.
  if (rects.empty()) return;
  std::vector<VkClearRect> clears;
  for (const VkRect2D& r : rects) clears.push_back({r, 0, 1});
  VkClearAttachment clear{};
  clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
  // An index into the colour attachments of the active rendering instance, not an image, so what
  // gets filled depends on the last `begin_rendering`.
  clear.colorAttachment = 0;
  clear.clearValue.color = colour;
  vkCmdClearAttachments(buffer_, 1, &clear, uint32_t(clears.size()), clears.data());
}

void CommandRecorder::fill_depth_layers(std::span<const std::pair<VkRect2D, uint32_t>> rects, float depth) {
  if (rects.empty()) return;
  std::vector<VkClearRect> clears;
  // The layer counts from the first layer of the attachment's view, and each rectangle clears just
  // that one.
  for (const auto& [r, layer] : rects) clears.push_back({r, layer, 1});
  VkClearAttachment clear{};
  clear.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
  clear.clearValue.depthStencil = {depth, 0};
  vkCmdClearAttachments(buffer_, 1, &clear, uint32_t(clears.size()), clears.data());
}

// The smaller of the two ratios makes both sides fit. A 1920 x 1080 picture in 1024 x 1024 scales
// by 0.533 to 1024 x 576 and stands at (0, 224). An odd margin leaves its spare pixel at the right
// or bottom.
VkRect2D fitted_rect(VkExtent2D picture, VkExtent2D target) {
  // An empty picture would divide by zero below.
  if (picture.width == 0 || picture.height == 0) return {{0, 0}, {0, 0}};
  const double scale = std::min(double(target.width) / picture.width, double(target.height) / picture.height);
  const auto w = static_cast<uint32_t>(std::lround(picture.width * scale));
  const auto h = static_cast<uint32_t>(std::lround(picture.height * scale));
  return {{int32_t((target.width - std::min(w, target.width)) / 2), int32_t((target.height - std::min(h, target.height)) / 2)},
          {std::min(w, target.width), std::min(h, target.height)}};
}

void CommandRecorder::blit_fitted(TrackedImage& from, TrackedImage& to) {
  transition(from, ImageUse::TransferSource);
  transition(to, ImageUse::TransferDestination, true);
  const VkRect2D rect = fitted_rect(from.extent, to.extent);
  // Bars are needed unless the picture fills the target. The clear covers the whole image, so the
  // blit after it overwrites part of the same pixels; the second transition orders those two
  // writes, and must not discard or the bars would be lost.
  if (rect.extent.width != to.extent.width || rect.extent.height != to.extent.height) {
    const VkClearColorValue black{};
    const VkImageSubresourceRange range{to.aspect, 0, 1, 0, 1};
    vkCmdClearColorImage(buffer_, to.handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
    // The bars are cleared before the picture is written between them.
    transition(to, ImageUse::TransferDestination);
  }
  // A very thin picture can round to nothing: 4000 x 1 into 100 x 100 gives a height of 0. The
  // target is then left all black.
  if (rect.extent.width == 0 || rect.extent.height == 0) return;
  VkImageBlit region{};
  region.srcSubresource = {from.aspect, 0, 0, 1};
  region.srcOffsets[1] = {int32_t(from.extent.width), int32_t(from.extent.height), 1};
  region.dstSubresource = {to.aspect, 0, 0, 1};
  region.dstOffsets[0] = {rect.offset.x, rect.offset.y, 0};
  region.dstOffsets[1] = {rect.offset.x + int32_t(rect.extent.width), rect.offset.y + int32_t(rect.extent.height), 1};
  vkCmdBlitImage(buffer_, from.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, to.handle,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region, VK_FILTER_LINEAR);
}

void CommandRecorder::copy_buffer_to_image(const Buffer& buffer, VkDeviceSize offset, TrackedImage& image) {
  // Row length and image height stay zero, which Vulkan reads as tightly packed rows.
  VkBufferImageCopy region{};
  region.bufferOffset = offset;
  region.imageSubresource = {image.aspect, 0, 0, 1};
  region.imageExtent = {image.extent.width, image.extent.height, 1};
  copy_buffer_to_image(buffer, std::span(&region, 1), image);
}

void CommandRecorder::copy_buffer_to_image(const Buffer& buffer, std::span<const VkBufferImageCopy> regions,
                                           TrackedImage& image) {
  // The discarding move covers all levels and layers, so whatever the regions do not fill is
  // undefined afterwards. The image stays a transfer destination until the caller moves it on, for
  // instance to be sampled.
  transition(image, ImageUse::TransferDestination, true);
  vkCmdCopyBufferToImage(buffer_, buffer.handle, image.handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                         static_cast<uint32_t>(regions.size()), regions.data());
}

}  // namespace hv::render
