#pragma once
// Each tick's snapshot of what to draw, handed from the simulation thread to
// the main thread. Only the newest frame counts: a frame the main thread
// never saw is recycled, and at most four spare frames wait for reuse, each
// keeping its lists' storage so that a steady state allocates nothing.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/game_ui/ui_state.h"
#include "engine/particles/gather.h"
#include "engine/physics/debug_line.h"
#include "engine/sim/frame_extraction.h"
#include "engine/sim/game_ui_view.h"
#include "engine/sim/sim_exchange.h"
#include "engine/sim/sim_stats.h"
#include "engine/sky/environment.h"
#include "engine/terrain/scatter_cells.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

struct RenderFrame {
  // The game UI as this tick left it (clicks stay with the simulation);
  // frames share one view until the UI changes.
  std::shared_ptr<const GameUiView> game_ui = empty_game_ui_view();
  std::vector<EntityId> entity_ids;
  // What the drawing side's extraction took from the entities, in the order
  // of the ids; nothing in a run that draws nothing.
  std::unique_ptr<FrameExtract> extracted;
  std::vector<DebugLine> physics_lines;  // empty unless physics debugging is on
  Environment environment;
  std::vector<GpuParticle> particles;  // the live particles to draw, refilled each tick
  // The terrain's instanced copies, each set drawn with one mesh; shared
  // with the terrain, which never changes a set once made.
  std::vector<std::shared_ptr<const InstancedBatch>> scatter;
  std::chrono::steady_clock::time_point made_at;
  Camera camera;
  SimStats stats;
  uint64_t tick = 0;
  uint64_t last_mouse_sequence = 0;
  // The last of the game UI's clicks and key presses the game had before
  // the tick whose screens this frame shows: those screens answer it.
  uint64_t last_ui_sequence = 0;
  // An open game screen is modal: the cursor stays free and the mouse does not look.
  bool screen_frees_cursor = false;
  // The game's input map reads Escape, so Escape is the game's, not a quit.
  bool game_takes_escape = false;
};

inline constexpr size_t kSpareFrames = 4;

class FrameMailbox {
 public:
  // The frame given back last, or a new one.
  std::unique_ptr<RenderFrame> take();
  // The frame becomes the latest; the one it replaces goes back to the pool.
  void publish(std::unique_ptr<RenderFrame> frame);
  // Keeps the frame for reuse unless four wait already.
  void give_back(std::unique_ptr<RenderFrame> frame);
  // For the main thread: the newest frame nobody took yet, leaving the slot empty.
  std::unique_ptr<RenderFrame> take_latest();

  size_t spare_count() const;

 private:
  mutable std::mutex pool_mutex_;
  std::vector<std::unique_ptr<RenderFrame>> pool_;
  std::mutex latest_mutex_;
  std::unique_ptr<RenderFrame> latest_;
};

}  // namespace hv::engine
