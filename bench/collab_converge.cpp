// Live code editing as three editors run it, through the real halvern-collab
// on 127.0.0.1: an owner hosts, two members join with codes and resume
// their copies, each with its own client child, and all three open one
// 64 KB script. Then 1 ms frames with 10,000 random edits spread over the
// three buffers, so that edits cross on the wire all the time. Reports how
// long after the last edit every text is the same (goal: under 0.5 s; a
// run whose texts never agree fails). Then one keystroke in a shared
// 512 KiB document, the editor pass included (goal: under 1 ms), and the
// matching of 100,000 entities of one name (goal: under 50 ms).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "bench/collab_room.h"
#include "code/workspace/document.h"
#include "editor/collab/collab_client.h"
#include "editor/collab/collab_step.h"
#include "editor/collab/hosting.h"
#include "editor/collab/live_session.h"
#include "platform/fs/files.h"

namespace {

namespace fs = std::filesystem;
using namespace hv::editor;
using Clock = std::chrono::steady_clock;

const std::string kScript = "scripts/main.luau";

// One collaboration stack: a client with its child, the open code buffer
// and what the editor keeps for the live session.
struct Stack {
  CollabClient client;
  std::optional<fs::path> game;
  bool resume_checked = false;
  std::vector<fs::path> opened;
  std::vector<hv::code::CodeDocument> documents;
  std::set<std::string> registered;

  void frame() {
    poll_collab_client(client, game, resume_checked, [this](const fs::path& folder) -> hv::Status {
      opened.push_back(folder);
      return {};
    });
    const auto now = Clock::now();
    if (LiveSession* live = client.ensure_live_session()) {
      sync_editor_documents(*live, documents, registered, now);
      send_live_messages(client, now);
    }
  }
  std::string text() const { return documents.front().text.str(); }
  bool settled() {
    if (!client.live) return false;
    const SharedDoc* d = nullptr;
    if (auto it = client.live->documents.find(kScript); it != client.live->documents.end()) d = &it->second;
    return d && d->open && !d->outstanding && !d->buffer && !d->editor_pending && client.live->outgoing.empty();
  }
};

bool frames_until(std::initializer_list<Stack*> stacks, const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    for (Stack* s : stacks) s->frame();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class Room : public hv::bench::CollabRoom {
 public:
  Room() : CollabRoom("hv-bench-converge-") {}
  void configure(CollabClient& c, const std::string& name) const { CollabRoom::configure(c, name + "-store", name + " Projects"); }
  // A member joins with a fresh code and resumes its copy; false when it did not get live.
  bool join(Stack& owner, Stack& member, const std::string& name) const {
    owner.client.invite.reset();
    make_code(owner.client);
    if (!frames_until({&owner}, [&] { return owner.client.invite.has_value(); }, std::chrono::seconds(20))) return false;
    Stack joiner;
    configure(joiner.client, name);
    join_with_code(joiner.client, owner.client.invite->code, name);
    if (!frames_until({&owner, &joiner}, [&] { return !joiner.opened.empty() || joiner.client.phase == CollabPhase::Failed; },
                      std::chrono::seconds(30)) ||
        joiner.opened.empty()) {
      return false;
    }
    joiner.client.stop();
    configure(member.client, name);
    member.game = joiner.opened.front();
    return frames_until({&owner, &member}, [&] { return member.client.live.has_value(); }, std::chrono::seconds(30));
  }
};

std::string script_text(std::size_t bytes) {
  std::string out;
  for (int line = 0; out.size() < bytes; ++line) out += "local value" + std::to_string(line) + " = " + std::to_string(line * 7) + "\n";
  out.resize(bytes - 1);
  return out + "\n";
}

void BM_ConvergeThreeEditors(benchmark::State& state) {
  const int edits = hv::bench::size(10'000, 300);
  Room room;
  if (!room.has_ports()) return state.SkipWithError("no free pair of ports on 127.0.0.1");
  const fs::path game = room.root() / "owner" / "Demo";
  fs::create_directories(game / "scripts");
  std::ofstream(game / "game.json") << R"({"title":"Demo"})";
  std::ofstream(game / kScript, std::ios::binary) << script_text(65'536);

  for (auto _ : state) {
    Stack owner, bo, cy;
    room.configure(owner.client, "Ann");
    owner.game = game;
    start_hosting(owner.client, game, "Demo");
    if (!frames_until({&owner}, [&] { return owner.client.phase == CollabPhase::Live; }, std::chrono::seconds(20))) {
      return state.SkipWithError("the owner did not host");
    }
    owner.client.public_address = "127.0.0.1";
    if (!room.join(owner, bo, "Bo") || !room.join(owner, cy, "Cy")) return state.SkipWithError("a member did not join");
    std::vector<Stack*> stacks{&owner, &bo, &cy};
    for (Stack* s : stacks) {
      s->documents.push_back(hv::code::CodeDocument::from_file_text(kScript, *hv::read_file(*s->game / kScript), 0, Clock::now()));
    }
    if (!frames_until({&owner, &bo, &cy}, [&] { return bo.settled() && cy.settled() && owner.settled(); },
                      std::chrono::seconds(20))) {
      return state.SkipWithError("the script was not shared");
    }

    std::mt19937 rng(92);
    for (int e = 0; e < edits; ++e) {
      hv::code::CodeDocument& d = stacks[rng() % 3]->documents.front();
      // A keystroke as the editor makes it: an edit of the characters it touches.
      const std::uint64_t n = d.text.chars();
      const std::uint64_t at = n == 0 ? 0 : rng() % n;
      if (rng() % 10 < 7 || n < 1'000)
        d.edit(hv::code::replacing(n, at, at, std::string(1 + rng() % 5, static_cast<char>('a' + rng() % 26))), Clock::now());
      else
        d.edit(hv::code::replacing(n, at, at + 1 + rng() % 5, ""), Clock::now());
      for (Stack* s : stacks) s->frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto last_edit = Clock::now();
    const bool agreed = frames_until({&owner, &bo, &cy}, [&] {
      return owner.settled() && bo.settled() && cy.settled() && bo.text() == owner.text() && cy.text() == owner.text();
    }, std::chrono::seconds(10));
    if (!agreed) return state.SkipWithError("the three texts never became equal");
    const double converge_s = std::chrono::duration<double>(Clock::now() - last_edit).count();
    state.counters["converge_after_last_edit_s"] = converge_s;
    state.counters["edits"] = edits;
    state.counters["text_bytes"] = static_cast<double>(owner.text().size());
    if (converge_s > 0.5) state.counters["converge_over_goal"] = 1;
    stop_session(owner.client);
  }
}

void BM_KeystrokeIn512KiB(benchmark::State& state) {
  LiveSession host = LiveSession::start(true, 1, std::nullopt, {}, Clock::now());
  std::vector<hv::code::CodeDocument> docs{
      hv::code::CodeDocument::from_file_text(kScript, script_text(524'288), 0, Clock::now())};
  std::set<std::string> registered;
  sync_editor_documents(host, docs, registered, Clock::now());
  std::size_t at = 1'000;
  bool typed = false;
  for (auto _ : state) {
    // A character typed, then taken back with the next keystroke, across the document.
    hv::code::CodeDocument& d = docs[0];
    if (typed) {
      d.edit(hv::code::replacing(d.text.chars(), at, at + 1, ""), Clock::now());
      at = (at + 40'099) % (d.text.chars() - 10);
    } else {
      d.edit(hv::code::replacing(d.text.chars(), at, at, "x"), Clock::now());
    }
    typed = !typed;
    sync_editor_documents(host, docs, registered, Clock::now());
    host.outgoing.clear();
  }
  state.counters["document_bytes"] = static_cast<double>(docs[0].text.size());
}

void BM_MatchRosterOneName(benchmark::State& state) {
  const std::size_t n = hv::bench::size<std::size_t>(100'000, 1'000);
  std::vector<RosterEntry> host, local;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % 1'000), z = static_cast<float>(i / 1'000);
    host.push_back({i, "Tree", {x, 0, z}});
    local.push_back({10'000'000 + i, "Tree", {x + 0.01f, 0, z}});
  }
  std::uint64_t unmatched = 0;
  for (auto _ : state) {
    RosterMatch m = match_roster(host, local);
    unmatched = m.unmatched;
    benchmark::DoNotOptimize(m);
  }
  state.counters["entities"] = static_cast<double>(n);
  state.counters["unmatched"] = static_cast<double>(unmatched);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("BM_ConvergeThreeEditors", BM_ConvergeThreeEditors)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_KeystrokeIn512KiB", BM_KeystrokeIn512KiB)
      ->Unit(benchmark::kMicrosecond)
      ->MinTime(hv::bench::min_time(0.5));
  benchmark::RegisterBenchmark("BM_MatchRosterOneName", BM_MatchRosterOneName)
      ->Unit(benchmark::kMillisecond)
      ->MinTime(hv::bench::min_time(0.5));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
