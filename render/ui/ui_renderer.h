#pragma once
// Draws the UI's clipped meshes over a finished frame. The meshes become one
// vertex and one index buffer in physical pixels and one indexed draw per
// run of meshes that share a texture; clipping is done per fragment from
// each vertex's clip rectangle, so meshes with different clips still share a
// draw. Panels of one colour on whole pixels are drawn flat, without the
// texture, before the draws instead (opaque_quads.h). The toolkit's
// textures live on the GPU with a CPU copy of their pixels, which partial
// updates patch before the whole image is sent again.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "render/gpu/command_recorder.h"
#include "render/gpu/frame_arena.h"
#include "render/gpu/gpu_context.h"
#include "render/gpu/sampler.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/shader/shader_module.h"
#include "render/ui/ui_output.h"

namespace hv::render {

struct UiVertex {
  float pos[2];   // physical pixels, origin top left
  float uv[2];
  uint8_t color[4];  // sRGB-encoded, premultiplied alpha
  float clip[4];  // x0, y0, x1, y1 in physical pixels
};
static_assert(sizeof(UiVertex) == 36);

struct UiDraw {
  TextureId texture;
  uint32_t first_index = 0, index_count = 0;
};

// A quad drawn as a rectangle of one colour instead of shaded from the
// texture: such pixels cost the CPU device a fraction of shaded ones.
struct FilledQuad {
  VkRect2D rect;
  std::array<uint8_t, 4> color;  // sRGB-encoded, full alpha
};

struct UiTexture {
  std::vector<uint32_t> pixels;
  std::shared_ptr<Image> image;
  std::shared_ptr<DescriptorSet> set;
  uint32_t width = 0, height = 0;
};

class UiRenderer {
 public:
  static RenderResult<UiRenderer> create(const GpuContext& gpu, VkFormat output_format);

  // Sends what skipped frames left first (see end_frame), then `updates`.
  RenderStatus upload(CommandRecorder& recorder, const TextureUpdates& updates);
  // The same, keeping the whole images' pixels as they are instead of a
  // copy of them; the updates are spent.
  RenderStatus upload(CommandRecorder& recorder, TextureUpdates&& updates);
  // The number of draws recorded onto the target, in a rendering instance of their own.
  RenderResult<uint32_t> record(CommandRecorder& recorder, TrackedImage& target,
                                const std::vector<ClippedPrimitive>& primitives, float pixels_per_point);
  // The same in two steps, for a UI drawn inside another pass over its
  // target: `prepare` records what has to come before any rendering
  // instance (textures sent again, the vertices) for a target of `extent`
  // and gives the number of draws; `draw_prepared` then records those draws
  // into the rendering instance open on that target, whose depth attachment
  // is of `depth_format` (VK_FORMAT_UNDEFINED: none), neither tested nor
  // written; `record_prepared` draws them in a rendering instance of their
  // own on the target, over what it held or, with `clear`, over that colour
  // (which it is cleared to even when nothing was prepared). What was
  // prepared is drawn once.
  RenderResult<uint32_t> prepare(CommandRecorder& recorder, VkExtent2D extent,
                                 const std::vector<ClippedPrimitive>& primitives, float pixels_per_point);
  RenderStatus draw_prepared(CommandRecorder& recorder, VkFormat depth_format);
  // The pixels that what was prepared paints over whole (see opaque_quads.h),
  // found when asked: only a UI drawn over another pass's pixels needs them.
  std::vector<VkRect2D> prepared_opaque() const;
  RenderStatus record_prepared(CommandRecorder& recorder, TrackedImage& target,
                               std::optional<VkClearColorValue> clear = std::nullopt);
  // A key of what was prepared that reaches outside `area`, the textures it
  // reads and the area: two preparations of one key paint the same pixels
  // outside the area, whatever they draw wholly inside it. 0 when nothing
  // was prepared.
  uint64_t prepared_key(const VkRect2D& area) const;
  // What was prepared is drawn only inside `area`, on a target whose pixels
  // outside it hold what the whole of it painted there before.
  RenderStatus draw_only_within(CommandRecorder& recorder, const VkRect2D& area);
  // Ids not held are passed over. Updates of the ids still waiting from
  // skipped frames go with them.
  void free_textures(const std::vector<TextureId>& ids);
  // The frame of `output` was presented (`drawn`) or skipped (minimised, out
  // of date): its frees apply, and a skipped frame's texture updates wait
  // for the next upload, since the toolkit sends many images only once (its
  // font atlas, the game's pictures). The output's updates and frees are
  // emptied, so that none is applied twice.
  void end_frame(UiOutput& output, bool drawn);

  const std::map<TextureId, UiTexture>& textures() const { return textures_; }
  const std::vector<UiDraw>& draws() const { return draws_; }

 private:
  // A shader's pipelines, one for each depth attachment format of the
  // passes drawn into (VK_FORMAT_UNDEFINED: none), the attachment neither
  // tested nor written; each made when first asked for.
  struct PipelineKind {
    std::shared_ptr<ShaderModule> module;
    std::shared_ptr<PipelineLayout> layout;
    PipelineInputs inputs;  // without the depth attachment
    std::map<VkFormat, std::shared_ptr<GraphicsPipeline>> by_depth;
  };

  UiRenderer(GpuContext gpu, VkFormat output_format, PipelineKind ui, PipelineKind fill,
             std::shared_ptr<Sampler> sampler, FrameArena arena);
  RenderResult<std::shared_ptr<GraphicsPipeline>> pipeline_for(PipelineKind& kind, VkFormat depth_format);
  // The pixel rectangle (x0, y0, x1, y1) around the prepared triangle whose
  // indices begin at `first`.
  std::array<float, 4> triangle_bounds(size_t first) const;
  // One delta; `take` is its pixels when they may be kept as they are.
  RenderStatus upload_delta(CommandRecorder& recorder, TextureId id, const ImageDelta& delta,
                            std::vector<uint32_t>* take);
  RenderStatus store_texture(CommandRecorder& recorder, TextureId id, std::vector<uint32_t> pixels, uint32_t width,
                             uint32_t height);
  // A buffer holding the pixels for their copy into an image.
  RenderResult<BufferSlice> stage_pixels(const std::vector<uint32_t>& pixels, VkDeviceSize bytes);

  GpuContext gpu_;
  std::vector<UiVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<UiDraw> draws_;
  // Quads of the prepared UI filled before its draws, which no longer hold
  // them; only on 8-bit sRGB targets, where a filled pixel stores the
  // toolkit's own colour bytes, as a drawn one does.
  std::vector<FilledQuad> filled_;
  struct Prepared {
    BufferSlice vertices, indices;
    BufferSlice fills;  // six FillVertex a filled quad
    VkExtent2D extent{};
    VkRect2D scissor{};  // the target's pixels the draws may touch
  };
  std::optional<Prepared> prepared_;
  VkFormat output_format_;
  PipelineKind ui_;    // the toolkit's triangles
  PipelineKind fill_;  // the filled quads
  std::shared_ptr<Sampler> sampler_;
  std::map<TextureId, UiTexture> textures_;
  uint64_t textures_stored_ = 0;  // counts every texture sent, for prepared_key
  TextureUpdates waiting_;  // from frames that were not drawn, in order
  FrameArena arena_;
};

// The whole-pixel clip rectangle of a mesh: each side scaled to pixels,
// rounded half away from zero and clamped to the target; none when empty.
std::optional<std::array<float, 4>> ui_clip_pixels(const UiRect& clip, float pixels_per_point, VkExtent2D target);

// A partial delta pasted into a copy of a texture's pixels, cut at its edges.
std::vector<uint32_t> paste_image_delta(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                        const ImageDelta& delta);

}  // namespace hv::render
