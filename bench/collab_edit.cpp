// A member's scene edit on the other member's screen, through the real
// halvern-collab on 127.0.0.1: an owner hosts, two members join with codes
// and resume their copies, each editor with its own client child and a toy
// engine that answers at once, each drawing frames at 60 Hz on a clock of
// its own. One member recolours an entity every 150 ms or so; the time from
// the edit to the end of the frame in which the other member's engine holds
// the colour (its next frame shows it) is taken for every edit. Reports the
// median and the 95th percentile (goal: at most 100 ms plus one frame).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "bench/collab_room.h"
#include "editor/collab/collab_client.h"
#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/tests/collab_toy_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::editor;
using Clock = std::chrono::steady_clock;

constexpr auto kFrame = std::chrono::microseconds(16'667);

// One editor: its client, its engine, and the frame step the editor runs
// for them (the room's sends first, then the commands the session queued).
struct Editor {
  CollabClient client;
  testing::ToyEngine engine;
  std::optional<fs::path> game;
  bool resume_checked = false;
  std::vector<fs::path> opened;
  Clock::time_point next_frame = Clock::now();

  void frame() {
    poll_collab_client(client, game, resume_checked, [this](const fs::path& folder) -> hv::Status {
      opened.push_back(folder);
      return {};
    });
    if (LiveSession* live = client.ensure_live_session()) {
      send_live_messages(client, Clock::now());
      engine.run(*live, game.value_or(fs::path()));
    }
  }
  bool is_live() const { return client.live && client.live->scene.state == SceneState::Live; }
};

// Frames of every editor, each when its own clock says, until `done` or the limit.
bool frames_until(const std::vector<Editor*>& editors, const std::function<bool()>& done,
                  std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    Editor* next = *std::min_element(editors.begin(), editors.end(),
                                     [](const Editor* a, const Editor* b) { return a->next_frame < b->next_frame; });
    std::this_thread::sleep_until(next->next_frame);
    next->frame();
    next->next_frame += kFrame;
    if (done()) return true;
  }
  return false;
}

class Room : public hv::bench::CollabRoom {
 public:
  Room() : CollabRoom("hv-bench-edit-") {}
  void configure(CollabClient& c, const std::string& name) const { CollabRoom::configure(c, name + "-store", name + " Projects"); }
  // A member joins with a fresh code and resumes its copy with the host's scene.
  bool join(Editor& owner, Editor& member, const std::string& name, std::uint64_t first_id) const {
    owner.client.invite.reset();
    make_code(owner.client);
    if (!frames_until({&owner}, [&] { return owner.client.invite.has_value(); })) return false;
    Editor joiner;
    configure(joiner.client, name);
    join_with_code(joiner.client, owner.client.invite->code, name);
    if (!frames_until({&owner, &joiner}, [&] { return !joiner.opened.empty() || joiner.client.phase == CollabPhase::Failed; }) ||
        joiner.opened.empty()) {
      return false;
    }
    joiner.client.stop();
    configure(member.client, name);
    member.game = joiner.opened.front();
    member.engine.next_id = first_id;
    return frames_until({&owner, &member}, [&] { return member.is_live(); });
  }
};

void BM_MemberEditToOtherMembersScreen(benchmark::State& state) {
  const int edits = hv::bench::size(200, 5);
  Room room;
  if (!room.has_ports()) return state.SkipWithError("no free pair of ports on 127.0.0.1");
  const fs::path game = room.root() / "owner" / "Demo";
  fs::create_directories(game / "scenes");
  std::ofstream(game / "game.json") << R"({"title":"Demo"})";
  std::ofstream(game / "scenes" / "main.json") << "{}";

  for (auto _ : state) {
    Editor owner, bo, cy;
    room.configure(owner.client, "Ann");
    owner.game = game;
    owner.engine.entities = {{1, {"Rock", {4, 0, 2}, "#000000"}}};
    owner.engine.next_id = 2;
    start_hosting(owner.client, game, "Demo");
    if (!frames_until({&owner}, [&] { return owner.client.phase == CollabPhase::Live; })) {
      return state.SkipWithError("the owner did not host");
    }
    owner.client.public_address = "127.0.0.1";
    if (!room.join(owner, bo, "Bo", 500) || !room.join(owner, cy, "Cy", 900)) return state.SkipWithError("a member did not join");
    const std::uint64_t at_bo = bo.client.live->host_to_local.at(1), at_cy = cy.client.live->host_to_local.at(1);
    // Each editor's frames start at a moment of their own.
    std::mt19937 rng(7);
    for (Editor* e : {&owner, &bo, &cy}) e->next_frame = Clock::now() + std::chrono::microseconds(rng() % 16'667);

    std::vector<double> took;
    for (int e = 0; e < edits; ++e) {
      // Some time passes between edits, at no particular moment of a frame.
      const auto idle_until = Clock::now() + std::chrono::milliseconds(120 + rng() % 60);
      frames_until({&owner, &bo, &cy}, [&] { return Clock::now() >= idle_until; });
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(e + 1));
      hv::json::Value args = hv::json::Value::object();
      args.set("color", colour);
      args.set("id", at_bo);
      const auto edited = Clock::now();
      bo.engine.execute("set", args, *bo.game);
      bo.client.live->forward_local_command("set", args);
      if (!frames_until({&owner, &bo, &cy}, [&] { return cy.engine.entities[at_cy].color == colour; },
                        std::chrono::seconds(10))) {
        return state.SkipWithError("an edit never reached the other member");
      }
      took.push_back(std::chrono::duration<double, std::milli>(Clock::now() - edited).count());
    }
    std::sort(took.begin(), took.end());
    state.counters["edits"] = static_cast<double>(took.size());
    state.counters["edit_to_screen_p50_ms"] = took[took.size() / 2];
    state.counters["edit_to_screen_p95_ms"] = took[took.size() * 95 / 100];
    state.counters["edit_to_screen_max_ms"] = took.back();
    const double goal = 100.0 + std::chrono::duration<double, std::milli>(kFrame).count();
    if (took[took.size() * 95 / 100] > goal) state.counters["edit_over_goal"] = 1;
    stop_session(owner.client);
  }
}
BENCHMARK(BM_MemberEditToOtherMembersScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
