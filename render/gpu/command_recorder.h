#pragma once
// Records one command buffer and remembers what is bound (pipeline, sets,
// push constants, dynamic state, vertex and index buffers, the rendering
// instance) so that a draw can be checked before it is recorded, and where
// each image stands so that every change of use gets its barrier.

#include <any>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "render/gpu/memory.h"
#include "render/gpu/pass_times.h"
#include "render/gpu/pipeline_state.h"
#include "render/gpu/validation_error.h"

namespace hv::render {

// The uses an image is moved between; each is a layout with the stages and
// accesses that follow.
enum class ImageUse : uint8_t {
  ColorAttachment,
  DepthAttachment,
  TransferSource,
  TransferDestination,
  Sampled,  // read by fragment or compute shaders
  Storage,  // written by compute shaders
  Present,
  HostRead,  // read through the image's mapping once the frame's fence is signalled
};

struct ColorAttachment {
  TrackedImage* image = nullptr;
  std::optional<VkClearColorValue> clear;  // loaded when absent
  bool discard = false;  // neither cleared nor loaded: the pass writes every pixel
  TrackedImage* resolve = nullptr;  // a single-sample image the samples are averaged into
  bool store = true;                // false: the contents end with the pass (a resolve keeps them)
  // Written through this other view of the image, of this format (an sRGB
  // image written as its plain bytes); the image's own view when null.
  VkImageView view = VK_NULL_HANDLE;
  VkFormat view_format = VK_FORMAT_UNDEFINED;
};

struct DepthAttachment {
  TrackedImage* image = nullptr;
  std::optional<float> clear;
  bool store = true;
  // Moved to its use already, with other images in one barrier
  // (transition_together), and not touched since.
  bool moved = false;
};

struct RenderingSetup {
  std::vector<ColorAttachment> colors;
  std::optional<DepthAttachment> depth;
  VkExtent2D extent{};
  uint32_t view_mask = 0;
  uint32_t layers = 1;  // of the attachments' views, drawn into by gl_Layer
};

struct DrawShape {
  bool indexed = false;
  uint32_t count = 0;  // vertices or indices
  uint32_t instances = 1;
  uint32_t first_index = 0;
  uint32_t first_instance = 0;
};

// Where a picture of one size stands in a target of another when scaled to
// fit at its own aspect, centred.
VkRect2D fitted_rect(VkExtent2D picture, VkExtent2D target);

// The part of `area` within an image of `extent` (empty where none is).
VkRect2D clipped_rect(const VkRect2D& area, VkExtent2D extent);

// Makes what `stage` wrote through `access` visible to the host, which
// reads it once the submission's fence is signalled.
void barrier_to_host(VkCommandBuffer commands, VkPipelineStageFlags2 stage, VkAccessFlags2 access);

class CommandRecorder {
 public:
  CommandRecorder(std::shared_ptr<Device> device, VkCommandBuffer buffer, bool graphics_queue = true);

  VkCommandBuffer handle() const { return buffer_; }
  const std::shared_ptr<Device>& device() const { return device_; }

  // Moves the image to a use; `discard` when its contents need not survive.
  void transition(TrackedImage& image, ImageUse use, bool discard = false);
  // The same for several images in one barrier: a CPU device waits for all
  // the work before each barrier, so renderings that do not depend on each
  // other run one after another without waiting when their images are
  // moved together first.
  void transition_together(std::span<TrackedImage* const> images, ImageUse use, bool discard = false);

  void begin_rendering(const RenderingSetup& setup);
  void end_rendering();

  void bind_pipeline(const GraphicsPipeline& pipeline);
  void bind_descriptor_set(const PipelineLayout& layout, uint32_t set, VkDescriptorSet descriptor_set);
  void push_constants(const PipelineLayout& layout, VkShaderStageFlags stages, uint32_t offset, uint32_t size,
                      const void* data);
  void set_viewport(const VkViewport& viewport);
  void set_scissor(const VkRect2D& scissor);
  void bind_vertex_buffer(uint32_t binding, const Buffer& buffer, VkDeviceSize offset = 0);
  void bind_index_buffer(const Buffer& buffer, VkDeviceSize offset, VkIndexType type);

  // Binds the compute pipeline and its set 0 and dispatches the groups;
  // outside any rendering instance.
  void dispatch(const ComputePipeline& pipeline, VkDescriptorSet set, uint32_t groups_x, uint32_t groups_y);

  // Checks a draw against what is bound now; the first problem found.
  std::expected<void, ValidationError> check_draw(const GraphicsPipeline& pipeline, const DrawShape& shape) const;

  // Copies the whole of mip 0, layer 0 into the buffer, tightly packed.
  void copy_image_to_buffer(TrackedImage& image, const Buffer& buffer);
  // Copies mip 0, layer 0 of one image into another of the same format, at
  // `to_offset` in it, as much as both hold; what `to` held is dropped.
  void copy_image(TrackedImage& from, TrackedImage& to, VkOffset2D to_offset = {0, 0});
  // Inside a rendering instance of this extent: clears colour attachment 0
  // to black everywhere but `keep` and the `covered` rectangles, which what
  // is drawn next paints over whole.
  void clear_outside(const VkRect2D& keep, VkExtent2D extent, std::span<const VkRect2D> covered = {});
  // Inside a rendering instance: sets colour attachment 0 to `colour` in
  // each rectangle, which must lie within it.
  void fill_rects(std::span<const VkRect2D> rects, VkClearColorValue colour);
  // Inside a rendering instance of several layers: sets the depth attachment
  // to `depth` in each rectangle of its layer, which must lie within it.
  void fill_depth_layers(std::span<const std::pair<VkRect2D, uint32_t>> rects, float depth);
  // Scales the whole of `from` into `to` at its aspect, centred, with black
  // bars beside it where the shapes differ; what `to` held is dropped.
  void blit_fitted(TrackedImage& from, TrackedImage& to);
  // Fills the whole of mip 0, layer 0 from tightly packed bytes at `offset`;
  // what the image held before is dropped.
  void copy_buffer_to_image(const Buffer& buffer, VkDeviceSize offset, TrackedImage& image);
  // Fills the image's levels from the regions' bytes; what it held before is dropped.
  void copy_buffer_to_image(const Buffer& buffer, std::span<const VkBufferImageCopy> regions, TrackedImage& image);

  // Puts every image this recording moved back where it stood before, for a
  // recording that is thrown away instead of submitted.
  void restore_image_states();

  // Stamps the GPU's time after each named pass into `timer` from now on
  // (none: no stamps); it must outlive the recording.
  void time_passes(PassTimestamps* timer) { timer_ = timer; }
  // The pass just recorded ends here; outside any rendering instance.
  void end_pass(const char* pass) {
    if (timer_ && !rendering_) timer_->mark(buffer_, pass);
  }

  // Runs `hook` once the recording has been submitted (whoever submits it
  // takes the hooks and runs them); a recording thrown away never runs them.
  void after_submit(std::function<void()> hook) { submitted_hooks_.push_back(std::move(hook)); }
  std::vector<std::function<void()>> take_submit_hooks() { return std::move(submitted_hooks_); }

  // Keeps a resource alive until the submission that uses this recording has finished.
  void keep(std::shared_ptr<const void> resource) { kept_.push_back(std::move(resource)); }
  std::vector<std::shared_ptr<const void>> take_kept() { return std::move(kept_); }

 private:
  struct BoundSet {
    std::vector<DescriptorBinding> bindings;
  };
  struct BoundVertex {
    VkDeviceSize available = 0;
  };
  struct BoundIndex {
    VkDeviceSize available = 0;
    VkIndexType type = VK_INDEX_TYPE_UINT32;
  };

  std::shared_ptr<Device> device_;
  VkCommandBuffer buffer_;
  bool graphics_;
  std::optional<RenderingFormats> rendering_;
  std::map<uint32_t, BoundSet> sets_;
  std::vector<PushRange> pushed_;
  std::set<VkDynamicState> dynamic_set_;
  std::map<uint32_t, BoundVertex> vertex_;
  std::optional<BoundIndex> index_;
  std::vector<std::shared_ptr<const void>> kept_;
  PassTimestamps* timer_ = nullptr;
  std::vector<std::function<void()>> submitted_hooks_;
  std::vector<std::pair<TrackedImage*, ImageState>> before_;  // each image's state at its first move
};

}  // namespace hv::render
