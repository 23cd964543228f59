// The sign-in gate's cost. One frame of the signed-out launcher at 1280 ×
// 1080: the CPU time of the launcher's update (the gate's layout, the
// account form, the G mark read from its path texts and flattened again,
// as every frame does), goal under 0.3 ms, with the whole frame beside it
// (`frame_us`, the software OpenGL driver's work on this thread included).
// And the 49 built-in pictures decoded as the launcher decodes them, beside
// libpng's and libjpeg-turbo's own simplest calls on the same bytes; goal
// within 1.2x.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <vector>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/own_display.h"
#include "player/frame/app_update.h"
#include "player/hearth/hearth_images.h"
#include "player/window/launcher_window.h"

namespace {

void BM_GateFrame(benchmark::State& state) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 1);
  hv::player::WindowSpec spec = hv::player::launcher_window_spec();
  spec.width = 1280;
  spec.height = 1080;
  spec.x = spec.y = 0;
  auto window = hv::player::LauncherWindow::open(spec, [] {
    hv::player::LauncherApp app;
    app.show_engine_tab = false;
    app.style_installed = true;
    return app;
  });
  if (!window) {
    state.SkipWithError(window.error().message.c_str());
    return;
  }
  // The pictures decode in the first frames; the frames measured draw.
  for (int i = 0; i < 3; ++i) (*window)->frame();
  hv::player::GlWindow& gl = (*window)->window();
  hv::player::LauncherApp& app = (*window)->app();
  double frame = 0;
  for (auto _ : state) {
    const double start = hv::bench::thread_cpu_seconds();
    gl.begin_frame();
    const double drawn_from = hv::bench::thread_cpu_seconds();
    hv::player::update_launcher(app, hv::player::FrameClock{ImGui::GetTime(), nullptr});
    const double drawn = hv::bench::thread_cpu_seconds() - drawn_from;
    (void)gl.end_frame();
    frame += hv::bench::thread_cpu_seconds() - start;
    state.SetIterationTime(drawn);
  }
  state.counters["frame_us"] = benchmark::Counter(frame * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GateFrame)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

std::size_t builtin_count() {
  return std::min<std::size_t>(hv::player::builtin_image_keys().size(), hv::bench::size(49, 4));
}

void BM_DecodeBuiltIns(benchmark::State& state) {
  const auto keys = hv::player::builtin_image_keys();
  std::size_t pixels = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < builtin_count(); ++i) {
      const hv::player::RgbaImage image = hv::player::decode_image_bytes(hv::player::builtin_image(keys[i]));
      pixels += image.pixels.size();
      benchmark::DoNotOptimize(image.pixels.data());
    }
  }
  state.counters["images"] = static_cast<double>(builtin_count());
  benchmark::DoNotOptimize(pixels);
}
BENCHMARK(BM_DecodeBuiltIns)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

// libpng's simplified reader straight to RGBA.
std::vector<unsigned char> png_direct(std::string_view bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg-turbo's reader straight to RGBA (its extended colour space).
std::vector<unsigned char> jpeg_direct(std::string_view bytes) {
  jpeg_decompress_struct cinfo{};
  JpegError error{};
  cinfo.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  std::vector<unsigned char> out;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&cinfo);
  const std::size_t row = static_cast<std::size_t>(cinfo.output_width) * 4;
  out.resize(row * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    unsigned char* line = out.data() + row * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

void BM_DecodeDirect(benchmark::State& state) {
  const auto keys = hv::player::builtin_image_keys();
  std::size_t pixels = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < builtin_count(); ++i) {
      const std::string_view bytes = hv::player::builtin_image(keys[i]);
      const std::vector<unsigned char> image = bytes.substr(0, 4) == "\x89PNG" ? png_direct(bytes) : jpeg_direct(bytes);
      if (image.empty()) {
        state.SkipWithError("a built-in picture does not decode");
        return;
      }
      pixels += image.size();
      benchmark::DoNotOptimize(image.data());
    }
  }
  benchmark::DoNotOptimize(pixels);
}
BENCHMARK(BM_DecodeDirect)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) { return hv::bench::main_on_a_display(argc, argv, "-screen 0 2048x1200x24"); }
