// The end of every tick: the pending lists go to the main thread as
// messages, so nothing queued is lost, and a snapshot of what to draw goes
// into the frame mailbox, where only the newest frame counts.

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "engine/anim/model_playback.h"
#include "engine/assets/texture_prep.h"
#include "engine/particles/gather.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "engine/terrain/terrain.h"
#include "platform/threads/pool.h"

namespace hv::engine {

namespace {

template <class T>
std::vector<T> take_all(std::vector<T>& list) {
  return std::exchange(list, {});
}

}  // namespace

void posed_mesh_slots(const ModelPlayback& playback, const EntityTable& entities, std::vector<PosedSlot>& out) {
  out.clear();
  for (const auto& [id, entry] : playback.entries) {
    if (!entry.mesh_slot) continue;
    if (const std::optional<size_t> at = entities.position(id))
      out.push_back({static_cast<uint32_t>(*at), *entry.mesh_slot});
  }
}

void send_command_effects(SimState& sim) {
  for (const ActivityNote& note : take_all(sim.command_effects)) sim.sim->send(sim::CommandEffect{note});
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
    // Several textures at once, each halving its levels in parallel rows
    // on the same pool.
    std::vector<Result<PreparedTexture>> prepared(textures.size());
    global_pool().parallel_for(textures.size(), 1, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        prepared[i] = prepare_texture({std::move(textures[i].image), textures[i].color}, &global_pool());
    });
    for (size_t i = 0; i < textures.size(); ++i)
      out.send(sim::TextureUpload{textures[i].index, std::move(prepared[i])});
  }
  for (auto& [index, material] : take_all(e.assets.material_updates))
    out.send(sim::MaterialUpdate{index, std::move(material)});
  for (MeshUpload& mesh : take_all(e.mesh_uploads)) out.send(sim::MeshUploadMessage{std::move(mesh)});
  for (ScreenshotRequest& r : take_all(x.screenshot_requests)) out.send(sim::Screenshot{std::move(r)});
  for (AppRequest& r : take_all(x.app_requests)) out.send(sim::App{std::move(r)});
  for (WindowChange& c : take_all(x.window_changes)) out.send(sim::Window{std::move(c)});
  send_command_effects(sim);
  if (e.quit_requested) {
    out.send(sim::Quit{});
    // Asked once; the app that decides ends the thread by its own Quit.
    if (sim.app_decides_quit)
      e.quit_requested = false;
    else
      sim.quit = true;
  }
}

void fill_render_frame(SimState& sim) {
  const Engine& e = sim.engine;
  std::unique_ptr<RenderFrame> frame = sim.mailbox->take();
  frame->tick = e.tick;
  frame->made_at = std::chrono::steady_clock::now();
  const auto ids = e.entities.ids();
  // Assigning keeps the lists' storage from use to use.
  frame->entity_ids.assign(ids.begin(), ids.end());
  if (sim.extraction) {
    // Entities posing a model of their own are drawn from their posed mesh.
    posed_mesh_slots(e.playback, e.entities, sim.posed_slots);
    sim.extraction->extract({ids, e.entities.records(), sim.posed_slots}, frame->extracted);
  } else {
    frame->extracted.reset();
  }
  frame->camera = e.camera;
  frame->environment = e.lighting.environment;
  gather_particles(e.particles.emitters, frame->particles, &global_pool());
  frame->scatter.assign(e.terrain.instanced_batches.begin(), e.terrain.instanced_batches.end());
  sim.game_ui = game_ui_view_now(std::move(sim.game_ui), sim.exchange.ui, e.ui, e.recent_errors);
  frame->game_ui = sim.game_ui;
  frame->stats = sim.stats;
  frame->last_mouse_sequence = sim.last_mouse_sequence;
  frame->last_ui_sequence = sim.last_ui_sequence;
  frame->screen_frees_cursor = screen_frees_cursor(e.ui);
  frame->game_takes_escape = e.input.action_map.binds_key(keys::kEscape);
  if (sim.physics_debug)
    e.physics.debug_shapes(e.camera.position, frame->physics_lines);
  else
    frame->physics_lines.clear();
  sim.mailbox->publish(std::move(frame));
}

}  // namespace hv::engine
