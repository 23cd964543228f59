// The renderer core's costs.
//
// Shaders: every text compiled the way a renderer's construction compiles
// it (parse, checks, SPIR-V, module on the device), one after another, per
// shader and all together; the goal is under 1 s for all of them. The
// program's renderers bring their texts to the list below as they arrive;
// until then it holds texts shaped like them (a UI overlay, a full-screen
// post pass with its prelude, a lit mesh behind the scene's shared prelude).
//
// Frames: empty frames (the scene pass clears the image, nothing else) at
// 1280x720 in a window, vsync off. Reported per presented frame: the main
// thread's CPU time (goal under 1 ms) and the whole process's, which on
// lavapipe includes the device's own drawing threads, and the frame's
// phases. On lavapipe under Xvfb the present itself runs on the calling
// thread and sends the whole image to the X server, which is most of the
// main thread's time.

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "render/gpu/gpu_context.h"
#include "render/present/frame.h"
#include "render/shader/shader_module.h"

namespace {

using namespace hv::render;

const char* const kUi = R"(#version 450
layout(push_constant) uniform Screen { vec2 size; } screen;
layout(set = 0, binding = 0) uniform texture2D font;
layout(set = 0, binding = 1) uniform sampler font_sampler;
#ifdef vs_main
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
layout(location = 0) out vec2 v_uv;
layout(location = 1) out vec4 v_color;
vec3 linear_from_srgb(vec3 c) {
  bvec3 cutoff = lessThan(c, vec3(0.04045));
  return mix(pow((c + 0.055) / 1.055, vec3(2.4)), c / 12.92, cutoff);
}
void main() {
  v_uv = uv;
  v_color = vec4(linear_from_srgb(color.rgb), color.a);
  vec2 p = 2.0 * position / screen.size - 1.0;
  gl_Position = vec4(p.x, -(-p.y), 0.0, 1.0);
}
#endif
#ifdef fs_main
layout(location = 0) in vec2 f_uv;
layout(location = 1) in vec4 f_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = f_color * texture(sampler2D(font, font_sampler), f_uv); }
#endif
)";

const char* const kPostPrelude = R"(#version 450
#ifdef vs_main
layout(location = 0) out vec2 v_uv;
void main() {
  vec2 uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
  v_uv = uv;
  gl_Position = vec4(uv.x * 2.0 - 1.0, -(1.0 - uv.y * 2.0), 0.0, 1.0);
}
#endif)";

const char* const kComposite = R"(
layout(set = 0, binding = 0) uniform texture2D hdr;
layout(set = 0, binding = 1) uniform texture2D bloom;
layout(set = 0, binding = 2) uniform sampler linear_sampler;
layout(push_constant) uniform Post { float exposure; float bloom_strength; } post;
#ifdef fs_main
layout(location = 0) in vec2 f_uv;
layout(location = 0) out vec4 out_color;
vec3 aces(vec3 x) {
  const float a = 2.51, b = 0.03, c = 2.43, d = 0.59, e = 0.14;
  return clamp((x * (a * x + b)) / (x * (c * x + d) + e), 0.0, 1.0);
}
void main() {
  vec3 color = texture(sampler2D(hdr, linear_sampler), f_uv).rgb;
  color += post.bloom_strength * texture(sampler2D(bloom, linear_sampler), f_uv).rgb;
  out_color = vec4(aces(color * post.exposure), 1.0);
}
#endif
)";

const char* const kScenePrelude = R"(#version 450
const uint GRID_X = 16u;
const uint GRID_Y = 9u;
const uint GRID_Z = 24u;
const float Z_NEAR = 0.1;
const uint GI_X = 32u;
const uint GI_Y = 16u;
const uint GI_Z = 32u;
struct Light { vec4 position_range; vec4 color_intensity; vec4 direction_cone; };
layout(set = 0, binding = 0) uniform FrameUniforms {
  mat4 view_proj; mat4 view; vec4 camera; vec4 sun_dir; vec4 sun_color; vec4 ambient; uvec4 counts;
} frame;
layout(set = 0, binding = 1) readonly buffer Lights { Light lights[]; };
layout(set = 0, binding = 2) readonly buffer Clusters { uvec2 clusters[]; };
layout(set = 0, binding = 3) readonly buffer LightIndices { uint light_indices[]; };)";

const char* const kMesh = R"(
struct Instance { mat4 model; vec4 tint; uvec4 material; };
layout(set = 1, binding = 0) readonly buffer Instances { Instance instances[]; };
layout(set = 1, binding = 1) uniform texture2D albedo;
layout(set = 1, binding = 2) uniform sampler material_sampler;
#ifdef vs_main
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec3 v_world;
layout(location = 1) out vec3 v_normal;
layout(location = 2) out vec2 v_uv;
layout(location = 3) out vec4 v_tint;
void main() {
  Instance inst = instances[min(uint(gl_InstanceIndex), uint(instances.length()) - 1u)];
  vec4 world = inst.model * vec4(position, 1.0);
  v_world = world.xyz;
  v_normal = mat3(inst.model) * normal;
  v_uv = uv;
  v_tint = inst.tint;
  vec4 clip = frame.view_proj * world;
  gl_Position = vec4(clip.x, -clip.y, clip.z, clip.w);
}
#endif
#ifdef fs_main
layout(location = 0) in vec3 f_world;
layout(location = 1) in vec3 f_normal;
layout(location = 2) in vec2 f_uv;
layout(location = 3) in vec4 f_tint;
layout(location = 0) out vec4 out_color;
uint cluster_of(vec4 frag) {
  float depth = max(-(frame.view * vec4(f_world, 1.0)).z, Z_NEAR);
  uint z = min(uint(log(depth / Z_NEAR) * 4.0), GRID_Z - 1u);
  uint x = min(uint(frag.x / 80.0), GRID_X - 1u);
  uint y = min(uint(frag.y / 80.0), GRID_Y - 1u);
  return x + GRID_X * (y + GRID_Y * z);
}
void main() {
  vec3 n = normalize(f_normal);
  vec3 base = texture(sampler2D(albedo, material_sampler), f_uv).rgb * f_tint.rgb;
  vec3 lit = frame.ambient.rgb * base + max(dot(n, -frame.sun_dir.xyz), 0.0) * frame.sun_color.rgb * base;
  uvec2 range = clusters[min(cluster_of(gl_FragCoord), uint(clusters.length()) - 1u)];
  for (uint i = 0u; i < range.y; ++i) {
    uint index = light_indices[min(range.x + i, uint(light_indices.length()) - 1u)];
    Light l = lights[min(index, uint(lights.length()) - 1u)];
    vec3 to_light = l.position_range.xyz - f_world;
    float d = length(to_light);
    float fall = clamp(1.0 - d / l.position_range.w, 0.0, 1.0);
    lit += base * l.color_intensity.rgb * l.color_intensity.w * fall * fall * max(dot(n, to_light / d), 0.0);
  }
  out_color = vec4(lit, 1.0);
}
#endif
)";

struct ShaderText {
  std::string name, source;
};

std::vector<ShaderText> shader_texts() {
  return {
      {"ui.glsl", kUi},
      {"composite.glsl", std::string(kPostPrelude) + "\n" + kComposite},
      {"mesh.glsl", std::string(kScenePrelude) + "\n" + kMesh},
  };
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
  state.SetLabel(text.name);
  compile_all(state, {text});
}
BENCHMARK(BM_CompileShader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(5));

class ClearOnly : public FramePasses {
 public:
  RenderStatus record_shadows(CommandRecorder&) override { return {}; }
  RenderStatus record_scene(CommandRecorder& r, TrackedImage& target) override {
    RenderingSetup setup;
    setup.colors = {ColorAttachment{&target, VkClearColorValue{{0.1f, 0.1f, 0.1f, 1}}}};
    setup.extent = target.extent;
    r.begin_rendering(setup);
    r.end_rendering();
    return {};
  }
};

double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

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
  const double thread0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID), process0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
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
  const double thread = cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
  const double process = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
  const double frames = static_cast<double>(std::max<int64_t>(presented, 1));
  state.counters["presented"] = static_cast<double>(presented);
  state.counters["main_cpu_ms_per_frame"] = thread * 1e3 / frames;
  state.counters["process_cpu_ms_per_frame"] = process * 1e3 / frames;
  // The frame's own phases, wall clock: waits for the GPU, recording, and
  // submission with the present (where the driver hands the image to X).
  auto ms = [&](FrameDuration d) { return std::chrono::duration<double, std::milli>(d).count() / frames; };
  state.counters["gpu_wait_ms"] = ms(waits);
  state.counters["record_ms"] = ms(records);
  state.counters["submit_ms"] = ms(submits);
  state.SetLabel(std::string("present mode ") + std::to_string((*presenter)->present_mode));
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(300))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
