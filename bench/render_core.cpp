// The renderer core's costs.
//
// Shaders: every text compiled the way a renderer's construction compiles
// it (parse, checks, SPIR-V, module on the device), one after another, per
// shader and all thirteen together; the goal is under 1 s for all of them.
//
// Frames: empty frames (the scene pass clears the image, nothing else) at
// 1280x720 in a window, vsync off. Reported per presented frame: the main
// thread's CPU time (goal under 1 ms) and the whole process's, which on
// lavapipe includes the device's own drawing threads, and the frame's
// phases. On lavapipe under Xvfb the present waits for the frame and sends
// the whole image to the X server on the thread that calls it: the
// presenter's present thread, so that cost shows in the process's CPU and
// the next frame's wait, not in the main thread's CPU.

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/own_display.h"
#include "render/gpu/gpu_context.h"
#include "render/present/frame.h"
#include "render/post/post_shaders.h"
#include "render/scene/scene_shaders.h"
#include "render/shader/shader_module.h"
#include "render/ui/ui_shader.h"

namespace {

using namespace hv::render;

// The program's shaders as their renderers compile them: the UI's two, the
// post chain's six, the scene's six.
std::vector<ShaderText> shader_texts() {
  std::vector<ShaderText> texts = ui_shader_texts();
  for (ShaderText& t : post_shader_texts()) texts.push_back(std::move(t));
  for (ShaderText& t : scene_shader_texts()) texts.push_back(std::move(t));
  return texts;
}

// The instance and device once for the program; a window only for frames.
struct BenchGpu {
  std::shared_ptr<Instance> instance;
  std::optional<GpuContext> gpu;
  SDL_Window* window = nullptr;
  VkSurfaceKHR surface = VK_NULL_HANDLE;
  std::string why_not;

  ~BenchGpu() {
    gpu.reset();
    if (surface) vkDestroySurfaceKHR(instance->handle, surface, nullptr);
    if (window) SDL_DestroyWindow(window);
  }
};

BenchGpu& bench_gpu() {
  static BenchGpu g = [] {
    BenchGpu made;
    if (auto loaded = load_vulkan_loader(); !loaded) {
      made.why_not = render_error_text(loaded.error());
      return made;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_Vulkan_LoadLibrary(nullptr) != 0) {
      made.why_not = std::string("no display: ") + SDL_GetError();
      return made;
    }
    made.window = SDL_CreateWindow("render_core", 0, 0, 1280, 720, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
    unsigned count = 0;
    std::vector<std::string> extensions;
    if (made.window && SDL_Vulkan_GetInstanceExtensions(made.window, &count, nullptr)) {
      std::vector<const char*> names(count);
      SDL_Vulkan_GetInstanceExtensions(made.window, &count, names.data());
      extensions.assign(names.begin(), names.end());
    }
    auto instance = create_instance(InstanceRequest{extensions, {}});
    if (!instance) {
      made.why_not = render_error_text(instance.error());
      return made;
    }
    made.instance = *instance;
    if (!made.window || !SDL_Vulkan_CreateSurface(made.window, made.instance->handle, &made.surface)) {
      made.why_not = "no window surface";
      return made;
    }
    auto gpu = GpuContext::create(made.instance, GpuRequest{std::nullopt, made.surface, {}});
    if (!gpu) {
      made.why_not = render_error_text(gpu.error());
      return made;
    }
    made.gpu = std::move(*gpu);
    return made;
  }();
  return g;
}

void compile_all(benchmark::State& state, const std::vector<ShaderText>& texts) {
  BenchGpu& g = bench_gpu();
  if (!g.gpu) {
    state.SkipWithError(g.why_not.c_str());
    return;
  }
  for (auto _ : state) {
    for (const auto& text : texts) {
      auto module = compile_glsl(g.gpu->device, text.name, text.source);
      if (!module) {
        state.SkipWithError(shader_error_text(module.error()).c_str());
        return;
      }
      benchmark::DoNotOptimize(module);
    }
  }
  state.counters["shaders"] = static_cast<double>(texts.size());
}

// The first pass of a process also builds the compiler's tables of built-in
// names, once; it is reported beside the passes after it.
void BM_CompileAllShaders(benchmark::State& state) {
  static double first_pass_ms = -1;
  BenchGpu& g = bench_gpu();
  if (first_pass_ms < 0 && g.gpu) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& text : shader_texts()) {
      if (!compile_glsl(g.gpu->device, text.name, text.source)) break;
    }
    first_pass_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  compile_all(state, shader_texts());
  state.counters["first_pass_ms"] = first_pass_ms;
}
BENCHMARK(BM_CompileAllShaders)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

void BM_CompileShader(benchmark::State& state) {
  const auto texts = shader_texts();
  const auto& text = texts.at(static_cast<size_t>(state.range(0)));
  state.SetLabel(std::string(text.name));
  compile_all(state, {text});
}
BENCHMARK(BM_CompileShader)->DenseRange(0, 12)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

class ClearOnly : public FramePasses {
 public:
  RenderStatus record_shadows(CommandRecorder&) override { return {}; }
  RenderStatus record_scene(CommandRecorder& r, TrackedImage& target, PostOverlay*, std::optional<VkRect2D>) override {
    RenderingSetup setup;
    setup.colors = {ColorAttachment{&target, VkClearColorValue{{0.1f, 0.1f, 0.1f, 1}}}};
    setup.extent = target.extent;
    r.begin_rendering(setup);
    r.end_rendering();
    return {};
  }
};

void BM_EmptyFrame(benchmark::State& state) {
  BenchGpu& g = bench_gpu();
  if (!g.gpu) {
    state.SkipWithError(g.why_not.c_str());
    return;
  }
  const VkExtent2D size{1280, 720};
  auto presenter = create_swapchain(*g.gpu, g.surface, size, false);
  if (!presenter) {
    state.SkipWithError(render_error_text(presenter.error()).c_str());
    return;
  }
  ClearOnly passes;
  PresentInputs inputs;
  inputs.passes = &passes;
  int64_t presented = 0;
  FrameDuration waits{}, records{}, submits{};
  const double thread0 = hv::bench::cpu_seconds(CLOCK_THREAD_CPUTIME_ID), process0 = hv::bench::cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  for (auto _ : state) {
    SDL_PumpEvents();
    auto drawn = present_frame(**presenter, size, inputs);
    if (!drawn) {
      state.SkipWithError(render_error_text(drawn.error()).c_str());
      return;
    }
    if (drawn->has_value()) {
      ++presented;
      waits += (*drawn)->gpu_wait;
      records += (*drawn)->record;
      submits += (*drawn)->submit;
    }
  }
  const double thread = hv::bench::cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
  const double process = hv::bench::cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
  const double frames = static_cast<double>(std::max<int64_t>(presented, 1));
  state.counters["presented"] = static_cast<double>(presented);
  state.counters["main_cpu_ms_per_frame"] = thread * 1e3 / frames;
  state.counters["process_cpu_ms_per_frame"] = process * 1e3 / frames;
  // The frame's own phases, wall clock: waits (for the last present and
  // the GPU), recording, and submission with the hand-over of the present.
  auto ms = [&](FrameDuration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["gpu_wait_ms"] = ms(waits);
  state.counters["record_ms"] = ms(records);
  state.counters["submit_ms"] = ms(submits);
  state.SetLabel(std::string("present mode ") + std::to_string((*presenter)->present_mode));
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(300))->UseRealTime();

}  // namespace

// Its window needs an X server: one of its own where there is none.
int main(int argc, char** argv) { return hv::bench::main_on_a_display(argc, argv, "-screen 0 1600x1200x24"); }
