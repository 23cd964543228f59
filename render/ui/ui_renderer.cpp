/*
 * Turns one frame's clipped meshes into a vertex buffer, an index buffer and a short list of
 * indexed draws, and keeps the textures those draws sample. A frame runs in a fixed order: upload
 * sends texture changes, prepare builds the geometry, record_prepared or draw_prepared draws it,
 * and end_frame applies the frees. prepared_key, prepared_opaque and draw_only_within work on the
 * state between prepare and the drawing. That state is the vertex, index, draw and fill lists
 * together with prepared_, whose buffer slices mirror them, so a change to one side has to reach
 * the other. Updates of skipped frames gather in waiting_ until the next upload.
 */
#include "render/ui/ui_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/math/color.h"
#include "platform/text/fnv1a.h"
#include "render/draw/draw_checked.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/ui/opaque_quads.h"
#include "render/ui/ui_shader.h"

namespace hv::render {

namespace {

// This is 1 MiB, the size handed to the frame arena. While arena_size() has this value, a 512x512
// texture (1,048,576 bytes) is still staged in the arena, and a 1024x1024 one gets a buffer of its
// own in stage_pixels.
constexpr VkDeviceSize kUiArenaSize = 1 << 20;

// Changes only the kind of the error and keeps its other fields, so that failed allocations and
// pipeline builds reach callers as resource errors with their details intact.
RenderError as_resource_error(RenderError error) {
  error.kind = RenderErrorKind::Resource;
  return error;
}

// A corner of a filled quad: physical pixels, and its colour linear.
struct FillVertex {
  float pos[2];
  float color[4];
};

// Triangles onto the output from one buffer of vertices of `stride` bytes.
PipelineInputs triangle_inputs(VkFormat output_format, uint32_t stride,
                               std::vector<VkVertexInputAttributeDescription> attributes) {
  // There is one vertex binding, number 0, so each attribute passed in must name binding 0 and lie
  // within `stride` bytes.
  PipelineInputs in;
  VertexInput vertex;
  vertex.bindings.push_back({0, stride, VK_VERTEX_INPUT_RATE_VERTEX});
  vertex.attributes = std::move(attributes);
  in.vertex_input = std::move(vertex);
  in.formats.colors = {output_format};
  in.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  return in;
}

// The attribute locations and formats must agree with the inputs of kUiFillShader. The colour is
// read as floats because fill_vertices has already made it linear.
PipelineInputs fill_pipeline_inputs(VkFormat output_format) {
  PipelineInputs in = triangle_inputs(output_format, sizeof(FillVertex),
                                      {{0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(FillVertex, pos)},
                                       {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(FillVertex, color)}});
  // Drawn within the scissor of the triangles' draws.
  in.dynamic_scissor = true;
  return in;
}

// The two triangles of each quad, its colour as the toolkit's bytes decode.
std::vector<FillVertex> fill_vertices(const std::vector<FilledQuad>& quads) {
  std::vector<FillVertex> out;
  // Six vertices for each quad, with no index buffer. draw_prepared counts on this factor when it
  // draws filled_.size() * 6 vertices.
  out.reserve(quads.size() * 6);
  for (const FilledQuad& quad : quads) {
    const auto x0 = float(quad.rect.offset.x), y0 = float(quad.rect.offset.y);
    const float x1 = x0 + float(quad.rect.extent.width), y1 = y0 + float(quad.rect.extent.height);
    // Alpha stays 1 because only quads of full alpha are filled; the loop below sets just the
    // three colour channels.
    FillVertex v{{0, 0}, {0, 0, 0, 1}};
    for (size_t i = 0; i < 3; ++i) v.color[i] = engine::srgb_to_linear(float(quad.color[i]) / 255.0f);
    // The corners go top left, top right, bottom right, then top left, bottom right, bottom left.
    // Both triangles share the same diagonal, so no gap opens between them.
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}}) {
      v.pos[0] = x;
      v.pos[1] = y;
      out.push_back(v);
    }
  }
  return out;
}

// Locations 0 to 3 follow the fields of UiVertex and must agree with kUiShader. The colour is read
// as UNORM, so the shader receives the encoded bytes divided by 255, not linear values.
PipelineInputs ui_pipeline_inputs(VkFormat output_format) {
  PipelineInputs in = triangle_inputs(output_format, sizeof(UiVertex),
                                      {{0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(UiVertex, pos)},
                                       {1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(UiVertex, uv)},
                                       {2, 0, VK_FORMAT_R8G8B8A8_UNORM, offsetof(UiVertex, color)},
                                       {3, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(UiVertex, clip)}});
  // Premultiplied colour over what is there; the target's alpha gathers coverage.
  in.blend = BlendSettings{VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                           VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD};
  in.dynamic_scissor = true;
  return in;
}

// Whether uploading the delta makes a new texture of it, so that nothing
// sent before it for the same id matters any more. An unreadable or empty
// whole image is passed over by the upload and replaces nothing.
bool stores_whole_image(const ImageDelta& delta) {
  // One factor is widened to size_t before multiplying, since the product of two 32-bit sizes
  // could wrap and match a pixel count that is far too small.
  return !delta.pos && delta.width != 0 && delta.height != 0 &&
         delta.pixels.size() == size_t(delta.width) * delta.height;
}

// `later` appended to `into`, texture by texture; a whole image drops what
// waited before it, and partial updates stay after the image they patch.
void append_updates(TextureUpdates& into, TextureUpdates&& later) {
  // For example, with [image A, patch p] waiting and [image B, patch q] coming later, B clears the
  // list and [B, q] is left. With only q coming later, the list becomes [A, p, q].
  for (auto& [id, deltas] : later) {
    std::vector<ImageDelta>& list = into[id];
    for (ImageDelta& delta : deltas) {
      if (stores_whole_image(delta)) list.clear();
      list.push_back(std::move(delta));
    }
  }
}

}  // namespace

std::optional<std::array<float, 4>> ui_clip_pixels(const UiRect& clip, float pixels_per_point, VkExtent2D target) {
  const auto side = [&](float v, uint32_t limit) {
    return std::clamp(std::round(v * pixels_per_point), 0.0f, float(limit));
  };
  const std::array<float, 4> r{side(clip.min.x, target.width), side(clip.min.y, target.height),
                               side(clip.max.x, target.width), side(clip.max.y, target.height)};
  // A clip that lies off the target collapses here: on a target 1920 wide, sides at 1930 and 2000
  // both clamp to 1920 and leave no width.
  if (!(r[0] < r[2] && r[1] < r[3])) return std::nullopt;
  return r;
}

// Needs `pixels` to hold width * height texels and the delta to hold as many as its own size says;
// upload_delta checks the latter before calling. A delta without a position changes nothing.
std::vector<uint32_t> paste_image_delta(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                        const ImageDelta& delta) {
  std::vector<uint32_t> out = pixels;
  if (!delta.pos) return out;
  const auto [x, y] = *delta.pos;
  // Besides passing over a patch that starts outside the image, this keeps the unsigned
  // subtractions below from wrapping.
  if (x >= width || y >= height) return out;
  const uint32_t columns = std::min(delta.width, width - x);
  const uint32_t rows = std::min(delta.height, height - y);
  for (uint32_t i = 0; i < rows; ++i) {
    // Source rows step by the delta's full width even when columns are cut off. A 4x2 patch at (6,
    // 1) in an image 8 wide copies 2 columns: row 0 from 0 to 14, row 1 from 4 to 22.
    const size_t from = size_t(i) * delta.width, to = size_t(y + i) * width + x;
    std::copy_n(delta.pixels.begin() + from, columns, out.begin() + to);
  }
  return out;
}

UiRenderer::UiRenderer(GpuContext gpu, VkFormat output_format, PipelineKind ui, PipelineKind fill,
                       std::shared_ptr<Sampler> sampler, FrameArena arena)
    : gpu_(std::move(gpu)),
      output_format_(output_format),
      ui_(std::move(ui)),
      fill_(std::move(fill)),
      sampler_(std::move(sampler)),
      arena_(std::move(arena)) {}

// Compiles both shaders and takes their layouts by reflection. The fill pipeline itself is left to
// pipeline_for, which builds it when a frame first has quads to fill.
RenderResult<UiRenderer> UiRenderer::create(const GpuContext& gpu, VkFormat output_format) {
  const auto kind = [&](const char* name, const char* text, PipelineInputs inputs) -> RenderResult<PipelineKind> {
    auto module = compile_glsl(gpu.device, name, text);
    if (!module) return std::unexpected(shader_render_error(module.error()));
    auto layout = pipeline_layout_from_reflection(gpu.device, *module);
    if (!layout) return std::unexpected(layout.error());
    return PipelineKind{std::move(*module), std::move(*layout), std::move(inputs), {}};
  };
  auto ui = kind(kUiShaderName, kUiShader, ui_pipeline_inputs(output_format));
  if (!ui) return std::unexpected(ui.error());
  auto fill = kind(kUiFillShaderName, kUiFillShader, fill_pipeline_inputs(output_format));
  if (!fill) return std::unexpected(fill.error());
  // The UI's own pipeline is made now, so that a device that cannot make it
  // fails here rather than at the first frame.
  auto pipeline = build_graphics_pipeline(gpu.device, ui->module, ui->layout, ui->inputs);
  if (!pipeline) return std::unexpected(as_resource_error(pipeline.error()));
  // VK_FORMAT_UNDEFINED stands for no depth attachment and is the key record_prepared asks for, so
  // drawing in a rendering instance of its own finds this pipeline ready.
  ui->by_depth.emplace(VK_FORMAT_UNDEFINED, std::move(*pipeline));
  auto sampler = create_linear_clamp_sampler(gpu.device);
  if (!sampler) return std::unexpected(sampler.error());
  // One arena serves the staged pixels, the indices and the vertices, hence the three usages.
  FrameArena arena({gpu.memory, kUiArenaSize,
                    VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT});
  return UiRenderer(gpu, output_format, std::move(*ui), std::move(*fill), std::move(*sampler), std::move(arena));
}

// `bytes` must be four times the pixel count, since that much is read from `pixels`. The slice
// shares ownership of its buffer, and the caller must have the recorder keep it until the copy has
// run.
RenderResult<BufferSlice> UiRenderer::stage_pixels(const std::vector<uint32_t>& pixels, VkDeviceSize bytes) {
  // A texture larger than the frame arena (a whole font atlas) is staged in
  // a buffer of its own, let go once the copy is done. In the arena it would
  // grow the arena to twice its size, and the vertices of every frame after
  // it would go on through all of that fresh memory until the arena is made
  // anew, adding tens of megabytes to the resident pages for nothing.
  if (bytes > arena_.allocator().arena_size()) {
    auto own = create_filled_buffer(gpu_.memory, pixels.data(), bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    if (!own) return std::unexpected(as_resource_error(own.error()));
    return BufferSlice{*own, 0, bytes, (*own)->memory.mapped};
  }
  // A copy's buffer offset must be a whole texel of the image.
  auto slice = arena_.allocator().allocate(bytes, 4);
  if (!slice) return std::unexpected(as_resource_error(slice.error()));
  std::memcpy(slice->mapped, pixels.data(), bytes);
  return slice;
}

// Every step that can fail comes before the first recorded command and before textures_ changes.
// On an error the id therefore keeps the texture it had, and the recorder has no half-made upload
// in it.
RenderStatus UiRenderer::store_texture(CommandRecorder& recorder, TextureId id, std::vector<uint32_t> pixels,
                                       uint32_t width, uint32_t height) {
  const VkDeviceSize bytes = VkDeviceSize(pixels.size()) * 4;
  auto staging = stage_pixels(pixels, bytes);
  if (!staging) return std::unexpected(staging.error());
  // The sRGB format makes the sampler return linear colour from the toolkit's encoded bytes.
  auto image = create_image(gpu_.memory, VK_FORMAT_R8G8B8A8_SRGB, {width, height},
                            VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
  if (!image) return std::unexpected(as_resource_error(image.error()));
  // The set is laid out by set 0 of the UI shader: the image at binding 0 and the sampler at
  // binding 1. draw_prepared binds it at the same index.
  auto set = allocate_descriptor_set(gpu_.descriptors, ui_.layout->set_layouts.at(0));
  if (!set) return std::unexpected(as_resource_error(set.error()));
  write_descriptor_set(*gpu_.device, (*set)->handle,
                       {{0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, (*image)->image.view},
                        {1, VK_DESCRIPTOR_TYPE_SAMPLER, VK_NULL_HANDLE, sampler_->handle}});
  recorder.copy_buffer_to_image(*staging->buffer, staging->offset, (*image)->image);
  recorder.transition((*image)->image, ImageUse::Sampled);
  recorder.keep(staging->buffer);
  recorder.keep(*image);
  // The replaced texture may still be read by a frame in flight; its
  // recording holds it until then.
  textures_[id] = UiTexture{std::move(pixels), std::move(*image), std::move(*set), width, height};
  // prepared_key mixes this count in, because new pixels under an unchanged id would otherwise
  // leave the key as it was.
  ++textures_stored_;
  return {};
}

// Erasing the ids that get a whole image spares sending pixels that would be replaced at once.
// Other waiting updates must go first, since a patch in `updates` may build on an image that is
// still waiting.
RenderStatus UiRenderer::upload(CommandRecorder& recorder, const TextureUpdates& updates) {
  if (!waiting_.empty()) {
    // A whole image of this frame replaces whatever waited for its id.
    for (const auto& [id, deltas] : updates)
      if (std::ranges::any_of(deltas, stores_whole_image)) waiting_.erase(id);
    // The exchange empties waiting_ before the call and yields a temporary, so the overload that
    // takes the updates over runs, finds nothing waiting and goes straight to its loop.
    if (auto sent = upload(recorder, std::exchange(waiting_, {})); !sent) return sent;
  }
  for (const auto& [id, deltas] : updates) {
    for (const ImageDelta& delta : deltas) {
      if (auto stored = upload_delta(recorder, id, delta, nullptr); !stored) return stored;
    }
  }
  return {};
}

// Puts the waiting updates and the new ones into one list per texture, the waiting ones first, so
// patches still follow the image they change and images already replaced are never sent.
RenderStatus UiRenderer::upload(CommandRecorder& recorder, TextureUpdates&& updates) {
  if (!waiting_.empty()) {
    TextureUpdates all = std::exchange(waiting_, {});
    append_updates(all, std::move(updates));
    updates = std::move(all);
  }
  for (auto& [id, deltas] : updates) {
    for (ImageDelta& delta : deltas) {
      // The pointer refers to the same vector as delta.pixels, which is why upload_delta checks
      // the size before it moves the pixels out.
      if (auto stored = upload_delta(recorder, id, delta, &delta.pixels); !stored) return stored;
    }
  }
  return {};
}

// Passes over what it cannot apply and still reports success, so one unusable delta does not stop
// the rest of the frame's updates; errors come only from storing the texture.
RenderStatus UiRenderer::upload_delta(CommandRecorder& recorder, TextureId id, const ImageDelta& delta,
                                      std::vector<uint32_t>* take) {
  // A delta whose pixels do not fill its own size cannot be read safely.
  if (delta.pixels.size() != size_t(delta.width) * delta.height) return {};
  std::vector<uint32_t> pixels;
  uint32_t width = delta.width, height = delta.height;
  if (!delta.pos) {
    pixels = take ? std::move(*take) : delta.pixels;
  } else {
    // A patch needs the CPU copy of the image it changes. The texture keeps its own size, whatever
    // the size of the patch, and is sent again whole.
    auto entry = textures_.find(id);
    if (entry == textures_.end()) return {};
    width = entry->second.width;
    height = entry->second.height;
    pixels = paste_image_delta(entry->second.pixels, width, height, delta);
  }
  // A whole image of zero size passes the pixel count check with no pixels, and must stop here
  // because a Vulkan image cannot have an empty extent.
  if (width == 0 || height == 0) return {};
  return store_texture(recorder, id, std::move(pixels), width, height);
}

// Must not drop an id between prepare and the drawing while a prepared draw uses it, since
// textures_.at would then throw. GPU objects that a recording keeps outlive the erased entry.
void UiRenderer::free_textures(const std::vector<TextureId>& ids) {
  for (const TextureId& id : ids) {
    textures_.erase(id);
    waiting_.erase(id);
  }
}

// Belongs after the frame's drawing, because the frees take textures away. With `drawn` set, the
// updates are dropped as already sent, so upload must have run for them.
void UiRenderer::end_frame(UiOutput& output, bool drawn) {
  // Kept before the frees apply: a texture freed in the same frame goes
  // with its updates, as it would have after a drawn frame.
  if (!drawn) append_updates(waiting_, std::move(output.textures));
  free_textures(output.freed);
  output.textures.clear();
  output.freed.clear();
}

RenderResult<uint32_t> UiRenderer::record(CommandRecorder& recorder, TrackedImage& target,
                                          const std::vector<ClippedPrimitive>& primitives, float pixels_per_point) {
  auto draws = prepare(recorder, target.extent, primitives, pixels_per_point);
  // With nothing to draw, no rendering instance is opened and the target is left alone.
  if (!draws || *draws == 0) return draws;
  if (auto drawn = record_prepared(recorder, target); !drawn) return std::unexpected(drawn.error());
  return draws;
}

RenderStatus UiRenderer::record_prepared(CommandRecorder& recorder, TrackedImage& target,
                                         std::optional<VkClearColorValue> clear) {
  if (!prepared_ && !clear) return {};
  RenderingSetup setup;
  setup.colors.push_back(ColorAttachment{&target, clear});
  setup.extent = target.extent;
  recorder.begin_rendering(setup);
  auto drawn = draw_prepared(recorder, VK_FORMAT_UNDEFINED);
  // The instance is closed before the result is returned, so a failed draw does not leave the
  // recorder inside an open rendering instance.
  recorder.end_rendering();
  return drawn;
}

// Gathers the meshes on the CPU, sends lost textures again, takes out the quads that can be
// filled, and only then copies the rest to the arena. prepared_ is set last, so after an error or
// an empty frame the drawing methods find nothing prepared.
RenderResult<uint32_t> UiRenderer::prepare(CommandRecorder& recorder, VkExtent2D extent,
                                           const std::vector<ClippedPrimitive>& primitives, float pixels_per_point) {
  arena_.next_frame();
  vertices_.clear();
  indices_.clear();
  draws_.clear();
  filled_.clear();
  prepared_.reset();
  if (primitives.empty() || textures_.empty()) return 0u;

  for (const ClippedPrimitive& primitive : primitives) {
    const auto* mesh = std::get_if<UiMesh>(&primitive.primitive);
    if (!mesh || mesh->indices.empty()) continue;
    // A mesh whose texture was freed or never arrived is left out here, which is what lets later
    // steps look textures up with at().
    if (!textures_.contains(mesh->texture)) continue;
    const auto clip = ui_clip_pixels(primitive.clip, pixels_per_point, extent);
    if (!clip) continue;
    // Indices count from the start of their own mesh. If the first mesh has 4 vertices, index 2 of
    // the second becomes 6 in the shared buffer.
    const auto base = static_cast<uint32_t>(vertices_.size());
    for (const ToolkitVertex& v : mesh->vertices) {
      UiVertex out{{v.pos.x * pixels_per_point, v.pos.y * pixels_per_point},
                   {v.uv.x, v.uv.y},
                   {v.color[0], v.color[1], v.color[2], v.color[3]},
                   {(*clip)[0], (*clip)[1], (*clip)[2], (*clip)[3]}};
      vertices_.push_back(out);
    }
    const auto count = static_cast<uint32_t>(mesh->indices.size());
    // Only neighbouring meshes are joined, since joining across another texture would change what
    // is painted over what. Textures A, A, B, A give three draws.
    if (!draws_.empty() && draws_.back().texture == mesh->texture) {
      draws_.back().index_count += count;
    } else {
      // The draw starts at the current end of indices_, so it has to be added before this mesh's
      // indices are appended below.
      draws_.push_back(UiDraw{mesh->texture, static_cast<uint32_t>(indices_.size()), count});
    }
    for (uint32_t index : mesh->indices) indices_.push_back(index + base);
  }
  if (draws_.empty()) return 0u;
  for (const UiDraw& draw : draws_) {
    const UiTexture& texture = textures_.at(draw.texture);
    // A texture that several draws use is looked at for each of them, but once it has been sent
    // again its layout passes this test.
    if (texture.image->image.state.layout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) continue;
    // Its upload went with a recording that was thrown away (a failed
    // frame); the CPU copy sends it again.
    std::vector<uint32_t> pixels = texture.pixels;
    // The pixels are copied first because store_texture replaces the very entry that `texture`
    // refers to.
    if (auto again = store_texture(recorder, draw.texture, std::move(pixels), texture.width, texture.height); !again)
      return std::unexpected(again.error());
  }

  // Has to come before the slices are sized and copied, as it takes the filled quads out of the
  // draws. On other output formats filled_ stays empty and everything is drawn from its texture.
  if (plain_bytes_format(output_format_) != VK_FORMAT_UNDEFINED)
    filled_ = take_filled_quads(vertices_, indices_, draws_, textures_);
  auto vertex_slice = arena_.allocator().allocate(VkDeviceSize(vertices_.size()) * sizeof(UiVertex), 4);
  if (!vertex_slice) return std::unexpected(as_resource_error(vertex_slice.error()));
  // Every quad may have been filled.
  auto index_slice = arena_.allocator().allocate(VkDeviceSize(std::max<size_t>(indices_.size(), 1)) * 4, 4);
  if (!index_slice) return std::unexpected(as_resource_error(index_slice.error()));
  std::memcpy(vertex_slice->mapped, vertices_.data(), vertices_.size() * sizeof(UiVertex));
  if (!indices_.empty()) std::memcpy(index_slice->mapped, indices_.data(), indices_.size() * 4);
  recorder.keep(vertex_slice->buffer);
  recorder.keep(index_slice->buffer);
  // Its buffer stays null when there are no fills, and draw_prepared decides by that whether to
  // draw them.
  BufferSlice fills;
  if (!filled_.empty()) {
    const std::vector<FillVertex> corners = fill_vertices(filled_);
    auto fill_slice = arena_.allocator().allocate(VkDeviceSize(corners.size()) * sizeof(FillVertex), 4);
    if (!fill_slice) return std::unexpected(as_resource_error(fill_slice.error()));
    std::memcpy(fill_slice->mapped, corners.data(), corners.size() * sizeof(FillVertex));
    recorder.keep(fill_slice->buffer);
    fills = *fill_slice;
  }
  // The scissor begins as the whole target; draw_only_within may narrow it before the drawing.
  prepared_ = Prepared{*vertex_slice, *index_slice, fills, extent, VkRect2D{{0, 0}, extent}};
  return static_cast<uint32_t>(draws_.size());
}

// Uses the positions alone and ignores the clip rectangles, so the box can be larger than what is
// painted. Both users err on the careful side for it: prepared_key hashes more triangles and
// draw_only_within keeps more.
std::array<float, 4> UiRenderer::triangle_bounds(size_t first) const {
  std::array<float, 4> b{1e30f, 1e30f, -1e30f, -1e30f};  // x0, y0, x1, y1
  for (size_t k = 0; k < 3; ++k) {
    const UiVertex& v = vertices_[indices_[first + k]];
    b = {std::min(b[0], v.pos[0]), std::min(b[1], v.pos[1]), std::max(b[2], v.pos[0]), std::max(b[3], v.pos[1])};
  }
  return b;
}

// Must be taken before draw_only_within, which removes triangles outside its area, the very ones
// this key describes.
uint64_t UiRenderer::prepared_key(const VkRect2D& area) const {
  if (!prepared_) return 0;
  const auto value = [](const auto& v) { return std::string_view(reinterpret_cast<const char*>(&v), sizeof v); };
  const VkRect2D within = clipped_rect(area, prepared_->extent);
  const auto x0 = float(within.offset.x), y0 = float(within.offset.y);
  const float x1 = x0 + float(within.extent.width), y1 = y0 + float(within.extent.height);
  // What lies wholly inside the area paints nothing outside it.
  const auto beyond = [&](const std::array<float, 4>& b) { return b[0] < x0 || b[1] < y0 || b[2] > x1 || b[3] > y1; };
  uint64_t key = kFnv1aBasis;
  for (const UiDraw& draw : draws_) {
    bool texture_added = false;
    // A draw's indices are read in threes, and the bound leaves out an incomplete triangle at the
    // end.
    for (uint32_t i = draw.first_index; i + 3 <= draw.first_index + draw.index_count; i += 3) {
      if (!beyond(triangle_bounds(i))) continue;
      if (!texture_added) {
        // Kind and number are hashed separately, because the padding bytes between them in
        // TextureId have no defined value. The texture enters the key once per draw, and only if
        // one of the draw's triangles reaches outside.
        key = fnv1a64(value(draw.texture.kind), fnv1a64(value(draw.texture.number), key));
        texture_added = true;
      }
      // Vertices are hashed by content, not by index, so a change in the number of vertices inside
      // the area does not alter the key. UiVertex has no padding, its fields adding up to its 36
      // bytes, so its raw bytes can be hashed.
      for (size_t k = 0; k < 3; ++k) key = fnv1a64(value(vertices_[indices_[i + k]]), key);
    }
  }
  for (const FilledQuad& quad : filled_) {
    const auto qx = float(quad.rect.offset.x), qy = float(quad.rect.offset.y);
    if (!beyond({qx, qy, qx + float(quad.rect.extent.width), qy + float(quad.rect.extent.height)})) continue;
    key = fnv1a64(value(quad.rect), key);
    key = fnv1a64(value(quad.color), key);
  }
  // The unclipped area goes into the key, though the tests above use the part within the target.
  for (int64_t v : {int64_t(prepared_->extent.width), int64_t(prepared_->extent.height), int64_t(area.offset.x),
                    int64_t(area.offset.y), int64_t(area.extent.width), int64_t(area.extent.height),
                    int64_t(textures_stored_)})
    key = fnv1a64(value(v), key);
  // Zero means that nothing was prepared, so a hash that happens to be zero is given as 1.
  return key == 0 ? 1 : key;
}

// Goes between prepare and the drawing. It writes a new index slice and leaves the vertices as
// they are; the filled quads also stay whole and are cut by the scissor alone.
RenderStatus UiRenderer::draw_only_within(CommandRecorder& recorder, const VkRect2D& area) {
  if (!prepared_) return {};
  const VkRect2D within = clipped_rect(area, prepared_->extent);
  prepared_->scissor = within;
  // Triangles wholly outside the area are left out: each costs the CPU
  // device as much as the pixels of a large one.
  const auto x0 = float(within.offset.x), y0 = float(within.offset.y);
  const float x1 = x0 + float(within.extent.width), y1 = y0 + float(within.extent.height);
  const auto inside = [&](size_t first) {
    const std::array<float, 4> b = triangle_bounds(first);
    // Merely touching an edge does not count: for an area from x 100 to 200, a triangle spanning
    // 200 to 250 is left out.
    return b[2] > x0 && b[0] < x1 && b[3] > y0 && b[1] < y1;
  };
  std::vector<uint32_t> kept;
  std::vector<UiDraw> draws;
  for (const UiDraw& draw : draws_) {
    // Offsets count from the start of the new list, since the kept triangles move up to close the
    // gaps.
    UiDraw part{draw.texture, uint32_t(kept.size()), 0};
    for (uint32_t i = draw.first_index; i + 3 <= draw.first_index + draw.index_count; i += 3) {
      if (!inside(i)) continue;
      kept.insert(kept.end(), indices_.begin() + i, indices_.begin() + i + 3);
      part.index_count += 3;
    }
    if (part.index_count > 0) draws.push_back(part);
  }
  auto slice = arena_.allocator().allocate(VkDeviceSize(std::max<size_t>(kept.size(), 1)) * 4, 4);
  if (!slice) return std::unexpected(as_resource_error(slice.error()));
  if (!kept.empty()) std::memcpy(slice->mapped, kept.data(), kept.size() * 4);
  recorder.keep(slice->buffer);
  prepared_->indices = *slice;
  // The CPU lists change along with the slice, because draw_prepared takes its ranges from draws_
  // and would otherwise read the new buffer at old offsets.
  indices_ = std::move(kept);
  draws_ = std::move(draws);
  return {};
}

// Filled quads have full alpha and count as they are; for the remaining draws the search reads the
// CPU copy of the texels. Once the UI has been drawn the result is empty, since drawing resets
// prepared_.
std::vector<VkRect2D> UiRenderer::prepared_opaque() const {
  std::vector<VkRect2D> opaque;
  if (!prepared_) return opaque;
  for (const FilledQuad& quad : filled_) opaque.push_back(quad.rect);
  for (const UiDraw& draw : draws_) {
    const UiTexture& texels = textures_.at(draw.texture);
    add_opaque_quads(vertices_, std::span(indices_).subspan(draw.first_index, draw.index_count), texels.pixels,
                     texels.width, texels.height, opaque);
  }
  return opaque;
}

// Works on a copy of the inputs so that kind.inputs stays free of a depth format. A failed build
// is not remembered, and the next call tries again.
RenderResult<std::shared_ptr<GraphicsPipeline>> UiRenderer::pipeline_for(PipelineKind& kind, VkFormat depth_format) {
  if (auto found = kind.by_depth.find(depth_format); found != kind.by_depth.end()) return found->second;
  PipelineInputs in = kind.inputs;
  in.formats.depth = depth_format;
  auto pipeline = build_graphics_pipeline(gpu_.device, kind.module, kind.layout, in);
  if (!pipeline) return std::unexpected(as_resource_error(pipeline.error()));
  kind.by_depth.emplace(depth_format, *pipeline);
  return *pipeline;
}

RenderStatus UiRenderer::draw_prepared(CommandRecorder& recorder, VkFormat depth_format) {
  if (!prepared_) return {};
  // Taken out before anything can fail, so a second call records nothing even if this one ends in
  // an error.
  const Prepared prepared = *std::exchange(prepared_, std::nullopt);
  auto chosen = pipeline_for(ui_, depth_format);
  if (!chosen) return std::unexpected(chosen.error());
  const GraphicsPipeline& pipeline = **chosen;
  const VkExtent2D extent = prepared.extent;
  const float screen[2] = {float(extent.width), float(extent.height)};
  // Runs again for each pipeline, as the size is pushed through that pipeline's own layout. Vulkan
  // wants the push to name every stage whose range covers the bytes, hence the flags gathered from
  // all ranges.
  const auto start = [&](const GraphicsPipeline& chosen_pipeline) {
    recorder.bind_pipeline(chosen_pipeline);
    VkShaderStageFlags push_stages = 0;
    for (const PushRange& range : chosen_pipeline.layout->push_ranges) push_stages |= range.stages;
    recorder.push_constants(*chosen_pipeline.layout, push_stages, 0, sizeof screen, screen);
  };
  recorder.set_viewport(VkViewport{0, 0, float(extent.width), float(extent.height), 0, 1});
  recorder.set_scissor(prepared.scissor);
  // The filled quads come first: nothing drawn lies under them. Drawn, they
  // are shaded on all the device's threads, where a clear of the pixels
  // would wait for what the pass drew so far and set them on one.
  if (prepared.fills.buffer) {
    auto fill = pipeline_for(fill_, depth_format);
    if (!fill) return std::unexpected(fill.error());
    start(**fill);
    recorder.bind_vertex_buffer(0, *prepared.fills.buffer, prepared.fills.offset);
    // The count comes from filled_, not from the slice, so the list must not change between
    // prepare and here.
    if (auto drawn = draw_checked(recorder, **fill, uint32_t(filled_.size() * 6), 1, 0); !drawn)
      return std::unexpected(draw_render_error(drawn.error()));
  }
  start(pipeline);
  recorder.bind_vertex_buffer(0, *prepared.vertices.buffer, prepared.vertices.offset);
  recorder.bind_index_buffer(*prepared.indices.buffer, prepared.indices.offset, VK_INDEX_TYPE_UINT32);
  for (const UiDraw& draw : draws_) {
    // Taking out filled quads can leave a draw without indices, though prepare still counts it in
    // the number it returns.
    if (draw.index_count == 0) continue;
    const UiTexture& texture = textures_.at(draw.texture);
    recorder.bind_descriptor_set(*pipeline.layout, 0, texture.set->handle);
    recorder.keep(texture.set);
    recorder.keep(texture.image);
    // The vertex offset is 0 because prepare already added each mesh's base to its indices.
    if (auto drawn = draw_indexed_checked(recorder, pipeline, draw.index_count, 1, draw.first_index, 0); !drawn)
      return std::unexpected(draw_render_error(drawn.error()));
  }
  return {};
}

}  // namespace hv::render
