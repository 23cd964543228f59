// The scene renderer's main-thread CPU a frame on lavapipe: prepare_frame
// of 10,000 instances in 200 batches (the built-in meshes), 64 local lights
// of which 16 want shadows, sun shadows and global illumination on (the GI
// thread works beside it); the goal is under 1 ms. Beside it, the thread's
// CPU for recording the shadow layers and the main pass with the post chain
// into one command buffer (submitted and waited for outside the timing).
// Also the call's wall time, which includes the steps prepare_frame hands
// to the worker pool, and the GI thread's last pass time, which sets how
// often a frame takes in new probes; gpu_wait_ms is lavapipe drawing each
// frame, outside the timing, where nearly all of a run's time goes.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "engine/mesh/builtin_meshes.h"
#include "render/scene/scene_renderer.h"

namespace {

using namespace hv::render;

struct BenchScene {
  std::shared_ptr<Instance> instance;
  std::optional<GpuContext> gpu;
  std::unique_ptr<SceneRenderer> renderer;
  std::string why_not;

  BenchScene() = default;
  BenchScene(BenchScene&&) = default;
  ~BenchScene() {
    renderer.reset();
    gpu.reset();
  }
};

BenchScene& bench_scene() {
  static BenchScene s = [] {
    BenchScene made;
    if (auto loaded = load_vulkan_loader(); !loaded) {
      made.why_not = render_error_text(loaded.error());
      return made;
    }
    auto instance = create_instance(InstanceRequest{});
    if (!instance) {
      made.why_not = render_error_text(instance.error());
      return made;
    }
    made.instance = *instance;
    auto gpu = GpuContext::create(made.instance, GpuRequest{});
    if (!gpu) {
      made.why_not = render_error_text(gpu.error());
      return made;
    }
    made.gpu = std::move(*gpu);
    RenderSettings settings;
    settings.samples = 4;
    settings.shadow_size = 2048;
    auto renderer = SceneRenderer::create(*made.gpu, VK_FORMAT_R8G8B8A8_UNORM, settings);
    if (!renderer) {
      made.why_not = render_error_text(renderer.error());
      return made;
    }
    made.renderer = std::move(*renderer);
    return made;
  }();
  return s;
}

DrawList bench_draw_list(uint32_t instances, uint32_t batches, uint32_t lights) {
  DrawList list;
  const uint32_t per_batch = instances / batches;
  uint32_t seed = 1;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  for (uint32_t b = 0; b < batches; ++b) {
    const auto first = static_cast<uint32_t>(list.instances.size());
    for (uint32_t i = 0; i < per_batch; ++i) {
      GpuInstance g;
      const float scale = 0.5f + next();
      g.model = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, next() * 200 - 100, scale * 0.5f, next() * 200 - 100, 1};
      g.color = {next(), next(), next(), 1};
      g.params = {0, 0.6f, 0, 0};
      list.instances.push_back(g);
    }
    list.batches.push_back({b % static_cast<uint32_t>(hv::engine::kBuiltinMeshCount), 0, first, per_batch});
  }
  // As the cull makes them: each pass's slots in their own section, all
  // naming the same records.
  for (uint32_t pass = 0; pass < 3; ++pass) {
    for (uint32_t k = 0; k < list.instances.size(); ++k) list.slots.push_back(k);
  }
  const auto section = [&](uint32_t pass) {
    std::vector<MeshDraw> draws = list.batches;
    for (MeshDraw& d : draws) d.first_instance += pass * static_cast<uint32_t>(list.instances.size());
    return draws;
  };
  list.shadow_batches = section(1);
  list.gi_batches = section(2);
  for (uint32_t l = 0; l < lights; ++l) {
    FrameLight light;
    light.kind = l % 2 ? kLightSpot : kLightPoint;
    light.position = {next() * 60 - 30, 3, -next() * 60};
    light.direction = {0, -1, 0};
    light.angle = 0.6f;
    light.inner_angle = 0.4f;
    light.intensity = 20;
    light.range = 10;
    light.shadow.state = l < lights / 4 ? kShadowWanted : kShadowNone;
    list.lights.push_back(light);
  }
  list.gi_lights = list.lights;
  return list;
}

CameraView bench_camera() {
  CameraView c;
  c.view = look_to({0, 5, 20}, normalized_or({0, -0.2f, -1}, {0, 0, -1}), {0, 1, 0});
  const float f = 1 / std::tan(0.5f);
  c.proj = {f / (16.0f / 9), 0, 0, 0, 0, f, 0, 0, 0, 0, 0, -1, 0, 0, 0.1f, 0};
  c.position = {0, 5, 20};
  return c;
}

void BM_PrepareFrame(benchmark::State& state) {
  BenchScene& s = bench_scene();
  if (!s.renderer) {
    state.SkipWithError(s.why_not.c_str());
    return;
  }
  SceneRenderer& r = *s.renderer;
  const DrawList list = bench_draw_list(hv::bench::size(10000u, 400u), hv::bench::size(200u, 8u), 64);
  hv::engine::Environment lighting;
  lighting.light_shadows = 16;
  lighting.gi = 1;
  const CameraView camera = bench_camera();
  const VkExtent2D extent{1280, 720};
  auto image = create_image(s.gpu->memory, VK_FORMAT_R8G8B8A8_UNORM, extent, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
  if (!image) {
    state.SkipWithError(render_error_text(image.error()).c_str());
    return;
  }
  double prepare = 0, prepare_wall = 0, record = 0, gpu_wait = 0;
  int64_t frames = 0;
  size_t local_layers = 0;
  for (auto _ : state) {
    const auto w0 = std::chrono::steady_clock::now();
    const double t0 = hv::bench::thread_cpu_seconds();
    auto frame = r.prepare_frame(list, lighting, camera, float(frames) / 60);
    const double t1 = hv::bench::thread_cpu_seconds();
    prepare_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    if (!frame) {
      state.SkipWithError(render_error_text(frame.error()).c_str());
      return;
    }
    local_layers = frame->local_layers.size();
    auto buffer = s.gpu->commands->allocate();
    if (!buffer) {
      state.SkipWithError(render_error_text(buffer.error()).c_str());
      return;
    }
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(*buffer, &begin);
    CommandRecorder recorder(s.gpu->device, *buffer);
    const double t2 = hv::bench::thread_cpu_seconds();
    auto shadows = r.record_shadows(recorder, *frame);
    auto scene = shadows ? r.record_scene(recorder, *frame, camera, (*image)->image)
                         : RenderResult<DrawStats>(std::unexpected(shadows.error()));
    const double t3 = hv::bench::thread_cpu_seconds();
    if (!scene) {
      state.SkipWithError(render_error_text(scene.error()).c_str());
      return;
    }
    vkEndCommandBuffer(*buffer);
    state.PauseTiming();
    VkCommandBufferSubmitInfo command{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    command.commandBuffer = *buffer;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &command;
    const auto g0 = std::chrono::steady_clock::now();
    vkQueueSubmit2(s.gpu->device->queue, 1, &submit, VK_NULL_HANDLE);
    vkQueueWaitIdle(s.gpu->device->queue);
    gpu_wait += std::chrono::duration<double>(std::chrono::steady_clock::now() - g0).count();
    s.gpu->commands->release(*buffer);
    state.ResumeTiming();
    prepare += t1 - t0;
    record += t3 - t2;
    ++frames;
  }
  const double n = double(std::max<int64_t>(frames, 1));
  state.counters["prepare_cpu_ms"] = prepare * 1e3 / n;
  state.counters["prepare_wall_ms"] = prepare_wall * 1e3 / n;
  state.counters["record_cpu_ms"] = record * 1e3 / n;
  state.counters["gpu_wait_ms"] = gpu_wait * 1e3 / n;
  state.counters["local_layers"] = double(local_layers);
  state.counters["gi_passes"] = double(r.gi_stats.pass);
  state.counters["gi_pass_ms"] = double(r.gi_stats.millis);
}
BENCHMARK(BM_PrepareFrame)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(60));

}  // namespace

BENCHMARK_MAIN();
