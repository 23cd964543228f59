// The scene records read on the GPU: a compute shader declares them as the
// scene shaders do, copies every field of a uniform block and of two
// elements of each storage array into an output buffer, and the read-back
// must equal the CPU bytes. A std140 or std430 slip moves a field and fails.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/records/scene_records.h"
#include "render/shader/shader_module.h"
#include "render/tests/gpu_fixture.h"

namespace hv::render {
namespace {

using testing::GpuTest;

// Numbers every float of the CPU records, has the shader write them out again through one running
// index, and compares the two streams float by float. The puts in main() therefore follow the
// field order of each record and the order of the append calls in the test: frame, instances,
// particles, lines, lights, with one element finished before the next. A field added to a record
// needs its put at the same place, or every later value shifts. The name in the #ifdef is the
// entry point the test asks the compiled module for.
const std::string kCopyShader = std::string("#version 450\n") + kSceneRecordsGlsl + R"(
layout(std140, set = 0, binding = 0) uniform FrameBlock { FrameUniforms frame; };
layout(std430, set = 0, binding = 1) readonly buffer Instances { GpuInstance instances[]; };
layout(std430, set = 0, binding = 2) readonly buffer Particles { GpuParticle particles[]; };
layout(std430, set = 0, binding = 3) readonly buffer Lines { LineVertex lines[]; };
layout(std430, set = 0, binding = 4) readonly buffer Lights { GpuLight lights[]; };
layout(std430, set = 0, binding = 5) buffer Copied { float copied[]; };
#ifdef cs_main
layout(local_size_x = 1) in;
uint at = 0;
void put(vec4 v) { copied[at] = v.x; copied[at + 1] = v.y; copied[at + 2] = v.z; copied[at + 3] = v.w; at += 4; }
void put(mat4 m) { for (int c = 0; c < 4; ++c) put(m[c]); }
void main() {
  put(frame.view_proj); put(frame.inv_view_proj); put(frame.view);
  for (int i = 0; i < 4; ++i) put(frame.cascades[i]);
  put(frame.cascade_far); put(frame.cascade_texel); put(frame.camera_pos); put(frame.sun_dir);
  put(frame.sun_color); put(frame.sky_zenith); put(frame.sky_horizon); put(frame.ground); put(frame.fog);
  put(frame.cluster); put(frame.gi0); put(frame.gi1); put(frame.gi_params); put(frame.sun_true);
  put(frame.moon); put(frame.night); put(frame.sun_disc); put(frame.clouds); put(frame.weather);
  put(frame.fog_h); put(frame.fog_color); put(frame.wind); put(frame.view_mode); put(frame.view_origin);
  for (int i = 0; i < 2; ++i) { put(instances[i].model); put(instances[i].color); put(instances[i].params); }
  for (int i = 0; i < 2; ++i) {
    put(particles[i].pos_size); put(particles[i].color); put(particles[i].spin); put(particles[i].stretch);
  }
  for (int i = 0; i < 2; ++i) { put(lines[i].pos); put(lines[i].color); }
  for (int i = 0; i < 2; ++i) {
    put(lights[i].pos_range); put(lights[i].color_kind); put(lights[i].dir_outer); put(lights[i].inner);
  }
}
#endif
)";

// Every float of every record a different value, counting up.
template <class T>
void fill_distinct(T& record, float& next) {
  // The division below rounds down: a record of 18 bytes would get 4 floats, 16 bytes, and the
  // copy would read 2 bytes past them.
  static_assert(sizeof(T) % sizeof(float) == 0);
  std::vector<float> values(sizeof(T) / sizeof(float));
  // The counter belongs to the caller and runs on from record to record, so a value names one
  // place in the whole stream and swapped fields or elements cannot compare equal.
  for (float& v : values) v = next++;
  std::memcpy(static_cast<void*>(&record), values.data(), sizeof(T));
}

class SceneRecordsTest : public GpuTest {
 protected:
  // A failure is recorded and gives null, since a fatal assertion cannot leave a function that
  // returns a value; the caller has to check the pointer before binding it.
  std::shared_ptr<Buffer> upload(const void* data, size_t size, VkBufferUsageFlags usage) {
    auto buffer = create_buffer(gpu().memory, size, usage, MemoryUse::Upload);
    EXPECT_TRUE(buffer) << buffer.error().text;
    if (!buffer) return nullptr;
    std::memcpy((*buffer)->memory.mapped, data, size);
    return *buffer;
  }
};

TEST_F(SceneRecordsTest, AShaderReadsEveryFieldWhereTheCpuWroteIt) {
  // Counting starts at 1, so a float that reads back as zero never matches.
  float next = 1;
  FrameUniforms frame;
  fill_distinct(frame, next);
  GpuInstance instances[2];
  GpuParticle particles[2];
  LineVertex lines[2];
  GpuLight lights[2];
  std::vector<uint8_t> expected;
  // Copies the bytes at once, so a record has to be filled before it is appended.
  auto append = [&](const void* p, size_t n) {
    expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  append(&frame, sizeof frame);
  for (auto& r : instances) fill_distinct(r, next);
  for (auto& r : particles) fill_distinct(r, next);
  for (auto& r : lines) fill_distinct(r, next);
  for (auto& r : lights) fill_distinct(r, next);
  append(instances, sizeof instances);
  append(particles, sizeof particles);
  append(lines, sizeof lines);
  append(lights, sizeof lights);

  auto module = compile_glsl(device(), "records.glsl", kCopyShader);
  ASSERT_TRUE(module) << shader_render_error(module.error()).text;
  const ShaderEntryPoint* entry = (*module)->find("cs_main");
  ASSERT_TRUE(entry);

  std::shared_ptr<Buffer> inputs[5] = {
      upload(&frame, sizeof frame, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT),
      upload(instances, sizeof instances, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
      upload(particles, sizeof particles, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
      upload(lines, sizeof lines, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
      upload(lights, sizeof lights, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT),
  };
  auto output = create_buffer(gpu().memory, expected.size(), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, MemoryUse::Readback);
  ASSERT_TRUE(output) << output.error().text;
  for (auto& b : inputs) ASSERT_TRUE(b);

  std::vector<ComputeBinding> bindings;
  // A ComputeBinding carries no binding number, so its place in the vector has to match the
  // shader's: the uniform block at 0, the four storage arrays at 1 to 4, the output last at 5.
  for (size_t i = 0; i < 5; ++i)
    bindings.push_back({i == 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, inputs[i].get()});
  bindings.push_back({VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, output->get()});
  run_compute(entry->module, bindings);
  // Makes the GPU's writes visible through the mapped pointer where the memory is not
  // host-coherent, so it comes before the copy.
  ASSERT_TRUE(gpu().memory->invalidate((*output)->memory));
  std::vector<uint8_t> read(expected.size());
  std::memcpy(read.data(), (*output)->memory.mapped, read.size());

  ASSERT_EQ(read.size(), expected.size());
  for (size_t i = 0; i < read.size(); i += 4) {
    float got = 0, want = 0;
    std::memcpy(&got, &read[i], 4);
    std::memcpy(&want, &expected[i], 4);
    // Exact equality holds because small whole numbers are copied without arithmetic. The byte
    // offset locates the field: an instance takes 64 + 16 + 16 = 96 bytes, so the second one
    // starts at sizeof(FrameUniforms) + 96.
    ASSERT_EQ(got, want) << "byte " << i << " of the records";
  }
}

}  // namespace
}  // namespace hv::render
