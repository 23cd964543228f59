// The main thread's CPU for one VR frame against the same scene's flat
// frame, in a 1280 x 720 window under Xvfb on lavapipe with the stand-in
// OpenXR runtime giving two 960 x 540 eyes. Both frames do what the
// window's per-frame function does with a world: interpolate 10,000
// entities between two simulation frames (200 of them local lights, 16
// with shadows; sun shadows and global illumination on), cull them,
// prepare the scene, run the UI pass (the frame-rate corner) and present
// the window. The flat frame draws the shadow layers and the scene into
// the window; the VR frame runs the headset's state step (events, frame
// wait and begin, head and hands), culls without a frustum as the eyes
// need, draws the shadow layers once and the scene once per eye (recorded
// on a worker into the eye's own picture, which the main thread copies
// into the runtime's image), each eye submitted and waited for before its
// image goes back, ends the headset's frame and shows the first eye in the
// window under the UI. Frames alternate, so both see the same machine,
// each kind on a scene renderer of its own, so that neither redraws shadow
// layers the other changed. Goal: vr_cpu_ms at most 1.3 x flat_cpu_ms.
// The parts' counters split the main thread's CPU: for the VR frame the
// headset's state step, the rest before the eyes, the eyes (with the
// runtime's calls) and the window's present; for the flat frame what comes
// before the present and the present. The wall times include lavapipe
// drawing on the CPU's other cores, which the main thread waits for.
// Without a display the program runs itself under xvfb-run; after the
// report it prints the two frames' CPU and their ratio against the goal.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/figures.h"
#include "bench/own_display.h"
#include "engine/mesh/builtin_meshes.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_cull.h"
#include "render/records/instance_extraction.h"
#include "shell/app/headset.h"
#include "shell/app/imgui_pass.h"
#include "shell/app/scene_link.h"
#include "shell/app/window_start.h"
#include "shell/app/world_frame.h"
#include "shell/frame/interpolation.h"
#include "shell/frame/view.h"
#include "shell/ui_root/ui_root.h"

namespace {

using namespace hv;

// Everything the frames need, made once: the stand-in's folder and script,
// the window, its GPU, the scene renderer and the headset's session.
struct VrBench {
  std::filesystem::path standin;
  std::unique_ptr<shell::WindowGpu> window;
  std::optional<shell::ImguiPass> ui;
  // One scene renderer for each kind of frame: each keeps its own shadow
  // layers and view targets from one of its frames to the next, as a run
  // that draws only the one kind does.
  shell::SceneLink flat_scene, vr_scene;
  std::unique_ptr<shell::Headset> headset;
  std::string why_not;

  // The session first, then (as the members go) the scene renderer, then the window.
  ~VrBench() {
    if (window && window->presenter) render::wait_for_frames(window->presenter->frame_fences);
    headset.reset();
    std::error_code ignored;
    std::filesystem::remove_all(standin, ignored);
  }
};

// Made on first use; let go of before the program ends, while the OpenXR
// loader and the runtime it loaded are still there.
std::unique_ptr<VrBench>& vr_bench_slot() {
  static std::unique_ptr<VrBench> slot;
  return slot;
}

VrBench& vr_bench() {
  std::unique_ptr<VrBench>& b = vr_bench_slot();
  if (b) return *b;
  b = [] {
    auto owned = std::make_unique<VrBench>();
    VrBench& made = *owned;
    made.standin = std::filesystem::temp_directory_path() / ("hv-bench-vr-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made.standin);
    const uint32_t eye_w = bench::size(960u, 64u), eye_h = bench::size(540u, 36u);
    std::ofstream(made.standin / "script.json")
        << R"({"views": [{"width": )" << eye_w << R"(, "height": )" << eye_h << R"(}, {"width": )" << eye_w
        << R"(, "height": )" << eye_h << "}]}\n";
    ::setenv("XR_RUNTIME_JSON", HV_XR_STANDIN_MANIFEST, 1);
    ::setenv("HV_XR_STANDIN", made.standin.c_str(), 1);
    ::setenv("XR_LOADER_DEBUG", "none", 0);
    if (Status video = shell::open_event_loop(); !video) {
      made.why_not = "no display: " + video.error().message;
      return owned;
    }
    shell::WindowSettings settings;
    settings.title = "VR frame";
    settings.width = bench::size(1280u, 64u);
    settings.height = bench::size(720u, 36u);
    settings.vsync = false;
    settings.vr = true;
    auto window = shell::start_window(settings);
    if (!window) {
      made.why_not = render::app_error_text(window.error());
      return owned;
    }
    made.window = std::move(*window);
    auto ui_renderer = render::UiRenderer::create(made.window->gpu, made.window->presenter->format.format);
    if (!ui_renderer) {
      made.why_not = render::render_error_text(ui_renderer.error());
      return owned;
    }
    made.window->ui.emplace(std::move(*ui_renderer));
    made.ui.emplace(made.window->window, shell::UiContextStart::make());
    for (shell::SceneLink* scene : {&made.flat_scene, &made.vr_scene}) {
      auto renderer = shell::make_scene_renderer(
          made.window->gpu, made.window->presenter->format.format,
          shell::scene_settings(render::gpu_info().value_or(render::GpuInfo{})), true);
      if (!renderer) {
        made.why_not = render::render_error_text(renderer.error());
        return owned;
      }
      scene->take_renderer(std::move(*renderer));
    }
    made.headset = shell::Headset::start(*made.window, made.window->vr_status);
    if (!made.headset) made.why_not = "the headset's session did not start";
    return owned;
  }();
  return *b;
}

// Two simulation frames of a field of entities of every built-in mesh, one
// in fifty a light, the newer one moved on a little.
struct Field {
  engine::RenderFrame prev, latest;
};

Field make_field(size_t n) {
  Field f;
  f.prev.tick = 1;
  f.latest.tick = 2;
  f.latest.made_at = f.prev.made_at + std::chrono::milliseconds(16);
  uint32_t seed = 7;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  std::vector<engine::EntityRecord> prev, latest;
  size_t lights = 0;
  for (size_t i = 0; i < n; ++i) {
    engine::EntityRecord e;
    e.position = {next() * 200 - 100, 0.5f, next() * 200 - 100};
    e.mesh = uint32_t(i % engine::kBuiltinMeshCount);
    e.color = {next(), next(), next()};
    if (i % 50 == 0) {
      e.light = engine::kDefaultLight;
      e.light.kind = lights % 2 ? engine::kLightSpot : engine::kLightPoint;
      e.light.intensity = 20;
      e.light.shadows = lights < 16 ? engine::kShadowsOn : engine::kShadowsOff;
      ++lights;
    }
    f.prev.entity_ids.push_back(i);
    prev.push_back(e);
    e.position.x += 0.05f;
    f.latest.entity_ids.push_back(i);
    latest.push_back(e);
  }
  const render::InstanceExtraction extraction;
  extraction.extract({f.prev.entity_ids, prev, {}}, f.prev.extracted);
  extraction.extract({f.latest.entity_ids, latest, {}}, f.latest.extracted);
  return f;
}

void BM_VrFrameAgainstFlat(benchmark::State& state) {
  VrBench& b = vr_bench();
  if (!b.headset) {
    state.SkipWithError(b.why_not.c_str());
    return;
  }
  const Field field = make_field(bench::size<size_t>(10000, 200));
  shell::Interpolation interpolation;
  std::vector<render::FrameInstance> interpolated;
  shell::UiRootState ui_state;
  engine::Environment lighting;
  lighting.light_shadows = 16;
  const engine::Vec3 camera{0, 1.7f, 40};
  const VkExtent2D window = shell::window_pixels(b.window->window);
  render::FrameCull cull;
  render::DrawList list;
  const render::FrameOverlays overlays;
  double flat_cpu = 0, vr_cpu = 0, flat_wall = 0, vr_wall = 0;
  // CPU of the frame's parts: the state step, what comes before the eyes
  // (or the present), the eyes, the present.
  double vr_parts[4] = {}, flat_parts[4] = {};
  bool timing = false;
  int64_t frames = 0, eyes_drawn = 0;
  const auto fail = [&](const std::string& why) { state.SkipWithError(why.c_str()); };

  // One frame, flat or through the headset; false after a failure.
  const auto frame = [&](bool vr) {
    double lap_start = bench::thread_cpu_seconds();
    const auto lap = [&](int part) {
      const double now = bench::thread_cpu_seconds();
      if (timing) (vr ? vr_parts : flat_parts)[part] += now - lap_start;
      lap_start = now;
    };
    interpolation.run(&field.prev, field.latest, 0.5f, interpolated, &global_pool());
    std::optional<engine::VrInput::Headset> head;
    if (vr) {
      lap(1);
      Result<engine::VrInput> polled = b.headset->poll(camera, 0);
      if (!polled) return fail(polled.error().message), false;
      head = polled->headset;
      lap(0);
    }
    shell::SceneLink& scene = vr ? b.vr_scene : b.flat_scene;
    render::CullView view;
    view.camera = camera;
    view.mesh_radii = scene.mesh_radii();
    shell::ViewMatrices matrices;
    matrices.view = head ? shell::head_view(head->position, head->rotation) : shell::flat_view(camera, 0, 0);
    matrices.proj = vr ? shell::headset_projection(0.05f)
                       : shell::reversed_projection(1.0471976f, shell::window_aspect(window.width, window.height), 0.05f);
    matrices.position = camera;
    matrices.eyes = vr;
    if (!vr) view.frustum = shell::frustum_planes(matrices.view, matrices.proj);
    cull.build({interpolated, render::frame_instances(field.latest).lights}, view, list, &global_pool());
    if (auto prepared = scene.prepare_scene(list, overlays, lighting, matrices, float(frames) / 60); !prepared)
      return fail(render::render_error_text(prepared.error())), false;
    shell::UiRootInputs ui_in;
    ui_in.overlay.display.width = window.width;
    ui_in.overlay.display.height = window.height;
    render::UiOutput& ui = b.ui->run([&](const shell::PassInput&) { shell::draw_ui_root(ui_in, ui_state); });
    render::PresentInputs in;
    in.passes = scene.passes();
    in.ui = render::UiLayer{&*b.window->ui, &ui, nullptr};
    if (vr) {
      lap(1);
      auto eyes = b.headset->draw_eyes(scene);
      lap(2);
      if (!eyes) return fail(render::app_error_text(eyes.error())), false;
      eyes_drawn += *eyes ? 1 : 0;
      if (render::FramePasses* mirror = b.headset->mirror()) {
        in.passes = mirror;
        in.skip_shadows = true;
      }
    } else {
      lap(1);
    }
    auto presented = shell::present_world_frame(*b.window->presenter, window, in, ui, nullptr);
    if (!presented) return fail(render::render_error_text(presented.error())), false;
    lap(3);
    return true;
  };

  // The session begins and shows its first frames before anything is timed.
  for (int i = 0; i < 8; ++i)
    if (!frame(true) || !frame(false)) return;
  eyes_drawn = 0;
  timing = true;
  for (auto _ : state) {
    for (const bool vr : {false, true}) {
      const auto w0 = std::chrono::steady_clock::now();
      const double c0 = bench::thread_cpu_seconds();
      if (!frame(vr)) return;
      const double cpu = bench::thread_cpu_seconds() - c0;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
      (vr ? vr_cpu : flat_cpu) += cpu;
      (vr ? vr_wall : flat_wall) += wall;
    }
    ++frames;
  }
  const double n = double(std::max<int64_t>(frames, 1));
  state.counters["flat_cpu_ms"] = flat_cpu * 1e3 / n;
  state.counters["vr_cpu_ms"] = vr_cpu * 1e3 / n;
  state.counters["vr_over_flat"] = flat_cpu > 0 ? vr_cpu / flat_cpu : 0;
  state.counters["flat_wall_ms"] = flat_wall * 1e3 / n;
  state.counters["vr_wall_ms"] = vr_wall * 1e3 / n;
  state.counters["eyes_drawn_frames"] = double(eyes_drawn);
  const char* parts[] = {"vr_step_ms", "vr_before_eyes_ms", "vr_eyes_ms", "vr_present_ms"};
  for (int k = 0; k < 4; ++k) state.counters[parts[k]] = vr_parts[k] * 1e3 / n;
  state.counters["flat_before_present_ms"] = flat_parts[1] * 1e3 / n;
  state.counters["flat_present_ms"] = flat_parts[3] * 1e3 / n;
  state.counters["instances"] = double(list.instances.size());
}
BENCHMARK(BM_VrFrameAgainstFlat)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(hv::bench::iterations(60))
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  hv::bench::run_on_a_display(argc, argv, "-screen 0 1600x1200x24");
  const int status = hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    const char* name = "BM_VrFrameAgainstFlat";
    if (!figures.find(name)) {
      std::printf("VR frame against the flat frame: not measured (see the error above)\n");
      return;
    }
    std::printf("VR frame main-thread CPU %.3f ms, flat frame %.3f ms: %.2fx the flat frame (goal at most 1.3x)\n",
                figures.counter(name, "vr_cpu_ms"), figures.counter(name, "flat_cpu_ms"),
                figures.counter(name, "vr_over_flat"));
  });
  vr_bench_slot().reset();
  return status;
}
