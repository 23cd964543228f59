// The end of every tick: the pending lists go to the main thread as
// messages, so nothing queued is lost, and a snapshot of what to draw goes
// into the frame mailbox, where only the newest frame counts.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/anim/model_playback.h"
#include "engine/math/color.h"
#include "engine/sim/sim_state.h"
#include "platform/threads/pool.h"

namespace hv::engine {

namespace {

// Linear light for every 8-bit sRGB code, so that a mip level averages
// four table reads.
const std::array<float, 256>& srgb_to_linear_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = srgb_to_linear(static_cast<float>(i) / 255.0f);
    return t;
  }();
  return table;
}

RgbaImage half_size(const RgbaImage& src, bool color) {
  RgbaImage dst;
  dst.width = std::max(1u, src.width / 2);
  dst.height = std::max(1u, src.height / 2);
  dst.pixels.resize(size_t{dst.width} * dst.height * 4);
  const auto& lin = srgb_to_linear_table();
  for (uint32_t y = 0; y < dst.height; ++y) {
    const uint32_t y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
    for (uint32_t x = 0; x < dst.width; ++x) {
      const uint32_t x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
      const size_t taps[4] = {(size_t{y0} * src.width + x0) * 4, (size_t{y0} * src.width + x1) * 4,
                              (size_t{y1} * src.width + x0) * 4, (size_t{y1} * src.width + x1) * 4};
      uint8_t* out = &dst.pixels[(size_t{y} * dst.width + x) * 4];
      for (int c = 0; c < 4; ++c) {
        if (color && c < 3) {
          float sum = 0;
          for (size_t t : taps) sum += lin[src.pixels[t + c]];
          out[c] = linear_to_srgb8(sum * 0.25f);
        } else {
          uint32_t sum = 0;
          for (size_t t : taps) sum += src.pixels[t + c];
          out[c] = static_cast<uint8_t>((sum + 2) / 4);
        }
      }
    }
  }
  return dst;
}

template <class T>
std::vector<T> take_all(std::vector<T>& list) {
  return std::exchange(list, {});
}

}  // namespace

std::vector<RgbaImage> build_mip_chain(const RgbaImage& image, bool color) {
  std::vector<RgbaImage> levels{image};
  if (image.width == 0 || image.height == 0 ||
      image.pixels.size() != size_t{image.width} * image.height * 4)
    return levels;
  while (levels.back().width > 1 || levels.back().height > 1)
    levels.push_back(half_size(levels.back(), color));
  return levels;
}

void publish_tick_updates(SimState& sim) {
  Engine& e = sim.engine;
  MainExchange& x = sim.exchange;
  Channel<SimMessage>& out = *sim.sim;

  // A failed send (the main thread is gone) drops that message; the rest
  // are still tried.
  std::vector<PendingTexture> textures = take_all(x.pending_textures);
  for (PendingTexture& t : take_all(e.assets.texture_uploads)) textures.push_back(std::move(t));
  if (!textures.empty()) {
    std::vector<PreparedTexture> prepared(textures.size());
    global_pool().parallel_for(textures.size(), 1, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        prepared[i] = {textures[i].index, build_mip_chain(textures[i].image, textures[i].color),
                       textures[i].color};
    });
    for (PreparedTexture& t : prepared) out.send(sim::TextureUpload{std::move(t)});
  }
  for (auto& [index, material] : take_all(e.assets.material_updates))
    out.send(sim::MaterialUpdate{index, std::move(material)});
  for (MeshUpload& mesh : take_all(e.mesh_uploads)) out.send(sim::MeshUploadMessage{std::move(mesh)});
  for (ScreenshotRequest& r : take_all(x.screenshot_requests)) out.send(sim::Screenshot{std::move(r)});
  for (AppRequest& r : take_all(x.app_requests)) out.send(sim::App{std::move(r)});
  for (WindowChange& c : take_all(x.window_changes)) out.send(sim::Window{std::move(c)});
  if (e.quit_requested) {
    out.send(sim::Quit{});
    sim.quit = true;
  }
}

void fill_render_frame(SimState& sim) {
  const Engine& e = sim.engine;
  std::unique_ptr<RenderFrame> frame = sim.mailbox->take();
  frame->tick = e.tick;
  frame->made_at = std::chrono::steady_clock::now();
  const auto ids = e.entities.ids();
  const auto records = e.entities.records();
  // Assigning keeps the lists' storage from use to use.
  frame->entity_ids.assign(ids.begin(), ids.end());
  frame->entity_records.assign(records.begin(), records.end());
  // Entities posing a model of their own are drawn from their posed mesh.
  apply_posed_mesh_slots(e.playback, frame->entity_ids, frame->entity_records);
  frame->camera = e.camera;
  frame->environment = e.lighting.environment;
  gather_particles(e.particles.emitters, frame->particles, &global_pool());
  frame->ui = sim.exchange.ui;
  frame->ui.recent_errors.assign(e.recent_errors.begin(), e.recent_errors.end());
  frame->stats = sim.stats;
  frame->last_mouse_sequence = sim.last_mouse_sequence;
  if (sim.physics_debug)
    e.physics.debug_shapes(e.camera.position, frame->physics_lines);
  else
    frame->physics_lines.clear();
  sim.mailbox->publish(std::move(frame));
}

}  // namespace hv::engine
