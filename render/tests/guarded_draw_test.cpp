// The guarded draws: the refusal on a device without robust buffer access,
// the checks against what is bound, and the draws that pass them, by their
// pixels.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "render/draw/draw_checked.h"
#include "render/pipeline/graphics_pipeline.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using ::testing::HasSubstr;
using testing::GpuTest;
using testing::pixel_at;

using testing::Pixel;
using testing::kTestColorFormat;

// Vertices from a buffer (position in a y-up clip space), per-instance colour
// from a second one, an optional uniform offset.
constexpr const char* kMesh = R"(#version 450
#ifdef vs_main
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() {
  v_color = color;
  gl_Position = vec4(position.x, -position.y, 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) in vec4 f_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = f_color; }
#endif
)";

// Needs no vertex buffer: indices 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3) before the y flip,
// one triangle that covers the whole target. The Tint block stands outside the stage sections, so
// both stages declare set 0, and a draw needs that set bound.
constexpr const char* kFullscreen = R"(#version 450
layout(set = 0, binding = 0) uniform Tint { vec4 color; } tint;
#ifdef vs_main
void main() {
  vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
  gl_Position = vec4(p.x, -p.y, 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) out vec4 out_color;
void main() { out_color = tint.color; }
#endif
)";

class GuardedDrawTest : public GpuTest {
 protected:
  // Takes the device as a parameter so that the same pipeline can also be built on one without
  // robust buffer access. A failure is reported here and comes back as null, which the caller must
  // check.
  std::shared_ptr<GraphicsPipeline> mesh_pipeline(const std::shared_ptr<Device>& on) {
    auto module = compile_glsl(on, "mesh.glsl", kMesh);
    EXPECT_TRUE(module) << (module ? "" : shader_error_text(module.error()));
    if (!module) return nullptr;
    PipelineInputs in;
    in.formats.colors = {kTestColorFormat};
    // Binding 0 advances 8 bytes per vertex (a vec2), binding 1 advances 16 bytes per instance (a
    // vec4). The byte counts in the expected messages below follow from these strides.
    in.vertex_input = VertexInput{
        {{0, 8, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 16, VK_VERTEX_INPUT_RATE_INSTANCE}},
        {{0, 0, VK_FORMAT_R32G32_SFLOAT, 0}, {1, 1, VK_FORMAT_R32G32B32A32_SFLOAT, 0}}};
    auto pipeline = build_graphics_pipeline(on, *module, nullptr, in);
    EXPECT_TRUE(pipeline) << (pipeline ? "" : render_error_text(pipeline.error()));
    return pipeline ? *pipeline : nullptr;
  }

  // Upload memory is mapped already, so the data is copied straight in. EXPECT and a null return
  // are used because ASSERT only works in functions returning void.
  std::shared_ptr<Buffer> buffer_with(const void* data, size_t size, VkBufferUsageFlags usage) {
    auto buffer = create_buffer(gpu().memory, size, usage, MemoryUse::Upload);
    EXPECT_TRUE(buffer);
    if (!buffer) return nullptr;
    std::memcpy((*buffer)->memory.mapped, data, size);
    return *buffer;
  }

  static void viewport(CommandRecorder& r, VkExtent2D e) {
    r.set_viewport(VkViewport{0, 0, float(e.width), float(e.height), 0, 1});
  }
};

TEST_F(GuardedDrawTest, ADeviceWithoutRobustBufferAccessIsRefusedEveryDraw) {
  // A second device on the same GPU, made elsewhere without the feature.
  auto bare = std::make_shared<Device>();
  // The record is filled by hand from the shared device, since this one does not go through the
  // usual device creation. Its handle and queue are set further down.
  bare->instance = device()->instance;
  bare->physical = device()->physical;
  bare->queue_family = device()->queue_family;
  bare->api_version = device()->api_version;
  bare->limits = device()->limits;
  bare->memory = device()->memory;
  // These flags must agree with what v13 turns on below. The robust_buffer_access flag is left at
  // its default, and that is what the draws are refused for.
  bare->features.dynamic_rendering = bare->features.synchronization2 = true;
  const float priority = 0.5f;
  VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queue.queueFamilyIndex = bare->queue_family;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  VkPhysicalDeviceVulkan13Features v13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
  v13.dynamicRendering = v13.synchronization2 = VK_TRUE;
  // Only the 1.3 features are chained and pEnabledFeatures stays null, so no Vulkan 1.0 feature is
  // enabled, robustBufferAccess among them.
  VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &v13};
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  ASSERT_EQ(vkCreateDevice(bare->physical, &info, nullptr, &bare->handle), VK_SUCCESS);
  vkGetDeviceQueue(bare->handle, bare->queue_family, 0, &bare->queue);

  auto pipeline = mesh_pipeline(bare);
  ASSERT_TRUE(pipeline);
  CommandAllocator commands(bare);
  auto buffer = commands.allocate();
  ASSERT_TRUE(buffer);
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  ASSERT_EQ(vkBeginCommandBuffer(*buffer, &begin), VK_SUCCESS);
  CommandRecorder recorder(bare, *buffer);
  const ValidationError want{"", "draw calls need a device with robust_buffer_access enabled", {}, {}};
  // No rendering is active and no viewport or buffer is set, so getting this very error shows that
  // the device is checked before the recorded state.
  auto plain = draw_checked(recorder, *pipeline, 3, 1, 0);
  auto indexed = draw_indexed_checked(recorder, *pipeline, 3, 1, 0, 0);
  ASSERT_FALSE(plain.has_value());
  ASSERT_FALSE(indexed.has_value());
  EXPECT_EQ(plain.error(), want);
  EXPECT_EQ(indexed.error(), want);
  EXPECT_EQ(render_error_text(draw_render_error(plain.error())),
            "GPU resource error: draw calls need a device with robust_buffer_access enabled");
  // The command buffer is ended but never submitted; the refusals are all this test looks at.
  ASSERT_EQ(vkEndCommandBuffer(*buffer), VK_SUCCESS);
  commands.release(*buffer);
}

// Each step supplies just what the last refusal named, so the sequence also pins the order of the
// checks: rendering, viewport, then the vertex buffers by binding. Moving a bind up or down
// changes which message comes next.
TEST_F(GuardedDrawTest, DrawsAreCheckedAgainstWhatIsBound) {
  auto pipeline = mesh_pipeline(device());
  auto module = compile_glsl(device(), "fullscreen.glsl", kFullscreen);
  ASSERT_TRUE(pipeline && module);
  PipelineInputs in;
  in.formats.colors = {kTestColorFormat};
  auto fullscreen = build_graphics_pipeline(device(), *module, nullptr, in);
  ASSERT_TRUE(fullscreen);
  // Four vertices of 8 bytes and, below, two colours of 16 bytes: both buffers hold 32 bytes,
  // which the size checks further down rely on.
  const float positions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const float colors[8] = {1, 0, 0, 1, 0, 1, 0, 1};
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  auto vertices = buffer_with(positions, sizeof positions, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  auto instances = buffer_with(colors, sizeof colors, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  auto index = buffer_with(indices, sizeof indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
  ASSERT_TRUE(vertices && instances && index);
  auto target = create_image(gpu().memory, kTestColorFormat, {4, 4}, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  auto other = create_image(gpu().memory, VK_FORMAT_B8G8R8A8_UNORM, {4, 4}, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  ASSERT_TRUE(target && other);

  submit_and_wait([&](CommandRecorder& r) {
    // Turns a draw's result into text, so that a draw that was wrongly let through shows up as
    // "(drawn)" in the failure.
    auto problem = [](const std::expected<void, ValidationError>& got) {
      return got ? std::string("(drawn)") : got.error().problem;
    };
    EXPECT_EQ(problem(draw_checked(r, *pipeline, 4, 1, 0)), "no dynamic rendering instance is active");
    RenderingSetup setup;
    setup.colors = {ColorAttachment{&(*target)->image, VkClearColorValue{}}};
    setup.extent = {4, 4};
    r.begin_rendering(setup);
    EXPECT_EQ(problem(draw_checked(r, *pipeline, 4, 1, 0)), "the viewport is not set");
    viewport(r, {4, 4});
    EXPECT_EQ(problem(draw_checked(r, *pipeline, 4, 1, 0)), "no vertex buffer is bound at binding 0");
    r.bind_vertex_buffer(0, *vertices);
    EXPECT_EQ(problem(draw_checked(r, *pipeline, 4, 1, 0)), "no vertex buffer is bound at binding 1");
    r.bind_vertex_buffer(1, *instances);
    // Five vertices of 8 bytes need 40, one vertex more than the buffer has.
    EXPECT_EQ(problem(draw_checked(r, *pipeline, 5, 1, 0)),
              "the vertex buffer at binding 0 holds 32 bytes but the draw reads 40");
    // The first instance counts too: starting at 1 and drawing 2 reads up to the end of the third
    // colour, 3 * 16 = 48 bytes.
    EXPECT_EQ(problem(draw_checked(r, *pipeline, 4, 2, 1)),
              "the vertex buffer at binding 1 holds 32 bytes but the draw reads 48");
    EXPECT_EQ(problem(draw_indexed_checked(r, *pipeline, 6, 1, 0, 0)), "no index buffer is bound");
    r.bind_index_buffer(*index, 0, VK_INDEX_TYPE_UINT16);
    // Six indices starting at index 1 reach 7, though the count alone would fit.
    EXPECT_EQ(problem(draw_indexed_checked(r, *pipeline, 6, 1, 1, 0)),
              "the index buffer holds 6 indices but the draw reads up to 7");
    // This pipeline has no vertex input, so the buffers don't matter and the missing descriptor
    // set is what is reported.
    EXPECT_EQ(problem(draw_checked(r, **fullscreen, 3, 1, 0)), "descriptor set 0 is not bound");
    r.end_rendering();

    RenderingSetup elsewhere;
    // The target is BGRA while the pipeline was built for kTestColorFormat, which is RGBA.
    elsewhere.colors = {ColorAttachment{&(*other)->image, VkClearColorValue{}}};
    elsewhere.extent = {4, 4};
    r.begin_rendering(elsewhere);
    viewport(r, {4, 4});
    EXPECT_THAT(problem(draw_checked(r, *pipeline, 4, 1, 0)), HasSubstr("other attachment formats"));
    r.end_rendering();
  });
}

TEST_F(GuardedDrawTest, IndexedInstancedAndBufferlessDrawsLandWhereTheySay) {
  auto pipeline = mesh_pipeline(device());
  auto module = compile_glsl(device(), "fullscreen.glsl", kFullscreen);
  ASSERT_TRUE(pipeline && module);
  PipelineInputs in;
  in.formats.colors = {kTestColorFormat};
  // Source and destination are added unscaled, so the full-screen pass keeps the quads' colours
  // beneath it and the pixels show both.
  in.blend = BlendSettings{VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD,
                           VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD};
  auto fullscreen = build_graphics_pipeline(device(), *module, nullptr, in);
  ASSERT_TRUE(fullscreen);

  // Two quads: the left half and the right half; indices of the right one follow the left's.
  const float positions[16] = {-1, -1, 0, -1, -1, 1, 0, 1, 0, -1, 1, -1, 0, 1, 1, 1};
  // Red, green and blue for instances 0, 1 and 2. Red is never asked for, so a red pixel would
  // mean that the first instance was ignored.
  const float colors[12] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  // The right quad's indices are already 4 to 7, so its draw only moves the first index to 6.
  const uint32_t indices[12] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
  // Alpha is 0 because the blend adds it as well; the quads' alpha of 1 passes through unchanged.
  const float tint[4] = {0, 0, 0.5f, 0};
  auto vertices = buffer_with(positions, sizeof positions, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  auto instances = buffer_with(colors, sizeof colors, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
  auto index = buffer_with(indices, sizeof indices, VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
  auto uniform = buffer_with(tint, sizeof tint, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
  ASSERT_TRUE(vertices && instances && index && uniform);
  auto set = gpu().descriptors->allocate((*fullscreen)->layout->set_layouts[0]);
  ASSERT_TRUE(set);
  VkDescriptorBufferInfo buffer_info{uniform->handle, 0, 16};
  VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
  write.dstSet = *set;
  write.descriptorCount = 1;
  write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
  write.pBufferInfo = &buffer_info;
  // The set is written before the recording binds it; changing an ordinary set after it is bound
  // would invalidate the command buffer.
  vkUpdateDescriptorSets(device()->handle, 1, &write, 0, nullptr);

  auto pixels = draw_offscreen(kTestColorFormat, {4, 4}, [&](CommandRecorder& r, TrackedImage&) {
    viewport(r, {4, 4});
    r.bind_vertex_buffer(0, *vertices);
    r.bind_vertex_buffer(1, *instances);
    r.bind_index_buffer(*index, 0, VK_INDEX_TYPE_UINT32);
    // The right quad alone, in the colour of instance 2 (blue), then the left in green.
    auto right = draw_indexed_checked(r, *pipeline, 6, 1, 6, 2);
    // Index 0 and instance 1 here, index 6 and instance 2 above: mixing up the two offsets would
    // change the quad or its colour.
    auto left = draw_indexed_checked(r, *pipeline, 6, 1, 0, 1);
    EXPECT_TRUE(right && left);
    // A full-screen pass with no vertex buffer adds half blue everywhere.
    r.bind_pipeline(**fullscreen);
    r.bind_descriptor_set(*(*fullscreen)->layout, 0, *set);
    auto pass = draw_checked(r, **fullscreen, 3, 1, 0);
    EXPECT_TRUE(pass) << (pass ? "" : validation_error_text(pass.error()));
  });
  // Columns 0 and 1 are the left quad: green plus 0.5 blue, which is stored as 128.
  EXPECT_EQ(pixel_at(pixels, 4, 0, 0), (Pixel{0, 255, 128, 255}));
  EXPECT_EQ(pixel_at(pixels, 4, 1, 3), (Pixel{0, 255, 128, 255}));
  // Blue is already 1 here, so adding 0.5 gives 1.5, and the UNORM target clamps it to 255.
  EXPECT_EQ(pixel_at(pixels, 4, 3, 0), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(pixel_at(pixels, 4, 2, 2), (Pixel{0, 0, 255, 255}));
}

// An empty context, list of alternatives or list of rules leaves out its part together with its
// punctuation, so a bare problem reads as just "p".
TEST(ValidationErrorText, ContextRequirementsAndRules) {
  EXPECT_EQ(validation_error_text({"", "p", {}, {}}), "p");
  EXPECT_EQ(validation_error_text({"draw", "p", {"a", "b"}, {"VUID-x"}}),
            "draw: p; it would be satisfied by one of: a, b; Vulkan rules: VUID-x");
}

}  // namespace
}  // namespace hv::render
