// The Workshop in its window with a large script: the real program's window
// in this process (under Xvfb with lavapipe), keys through the X server. For
// a Luau file of 100,000 lines (about 1.1 MB) and one of 1,000: the time
// from asking for the file to the first frame that shows it, the main
// thread's processor time a frame while typing in its middle beside the
// Workshop's frame with no file open, the frames from a key's press to the
// frame that shows it, and the memory the open file adds beside the file's
// size and its highlighting (each line's state, and the runs of the rows in
// view). That memory is the heap in use and the process's own resident
// pages, each taken at rest (below), before the file and once the game's
// check of the last text answered (the check's own working memory is not
// the file's). It is counted from the Workshop showing a page of a small
// file, since drawing a page costs the same whichever file it is, and from
// the empty Workshop too. Then the whole text selected (Ctrl+A), deleted
// and brought back by Ctrl+Z: the time from the undo's press to the frame
// that shows the text again, and that frame's processor time. Goals: open
// within 0.3 s; typing frames within 1 ms of the empty Workshop's; each key
// shown by the frame that reads it (the first after the press); at most
// twice the file's size plus its highlighting; the undone text shown within
// 0.1 s of the press.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/figures.h"
#include "bench/own_display.h"
#include "bench/own_memory.h"
#include "code/view/workshop_view.h"
#include "code/workspace/workspace.h"
#include "editor/drive/agent_drive.h"
#include "editor/state/editor_state.h"
#include "platform/fs/files.h"
#include "platform/os/system_info.h"
#include "platform/tests/scoped_env.h"
#include "play/entry/window_run.h"
#include "play/templates/new_game.h"
#include "shell/tests/x_input.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file of more lines than the view shows, open before the large one.
constexpr const char* kPageFile = "scripts/page.luau";

// What the heap's arenas hold in use: a document is made of small pieces
// (its rope's leaves, its lines' states), while the blocks the allocator
// maps alone (the GPU driver's device memory of tens of megabytes, a file's
// text on its way) come and go with the driver's and the game's work.
std::size_t heap_bytes() { return ::mallinfo2().uordblks; }

// The outside check's kind of script: short lines of code, about 11 bytes each.
std::string script_of(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "v" + std::to_string(i) + " = " + std::to_string(i % 10) + "\n";
  return text;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Heap and resident figures of several frames: the middle of each.
std::pair<double, double> medians(const std::vector<std::pair<double, double>>& samples) {
  std::vector<double> heap, resident;
  for (const auto& [h, r] : samples) {
    heap.push_back(h);
    resident.push_back(r);
  }
  return {median(std::move(heap)), median(std::move(resident))};
}

double mean(const std::vector<double>& v) { return v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

// One run of the window through a list of steps, each called once a pass
// until it answers true; every pass's main-thread processor time is kept.
class WindowDrive {
 public:
  using Step = std::function<bool()>;

  // The exit status of the run; false steps past 60 s end it.
  int run(const fs::path& game, std::vector<Step> steps) {
    steps_ = std::move(steps);
    hv::play::WindowHooks hooks;
    hooks.editor = [this](hv::editor::EditorHostStart start) -> hv::shell::EditorMaker {
      return [this, start](const hv::shell::EditorLinkStart& link) -> std::unique_ptr<hv::shell::EditorLink> {
        auto host = std::make_unique<hv::editor::EditorHost>(link, start);
        host_ = host.get();
        return host;
      };
    };
    hooks.after_pass = [this] { return after_pass(); };
    const std::vector<std::string> args = {"--no-splash", "--code", "--size", "1000x640"};
    return hv::play::run_project(game, hv::play::Args(args), false, hv::play::windowless_game(), hooks);
  }

  hv::editor::EditorState& state() { return host_->state(); }
  hv::shell::testing::XInput& x() { return x_; }
  uint64_t pass() const { return passes_; }
  double last_cpu_ms() const { return last_cpu_ms_; }
  std::string failure;

 private:
  bool after_pass() {
    const double cpu = hv::bench::thread_cpu_seconds();
    if (passes_ > 0) last_cpu_ms_ = (cpu - last_cpu_) * 1e3;
    last_cpu_ = cpu;
    ++passes_;
    if (!window_ready_) {
      if (!host_) return stop("the editor was not made");
      if (!x_.focus_window_of(::getpid())) return stop(x_.error());
      window_ready_ = true;
      step_began_ = Clock::now();
    }
    if (next_ >= steps_.size()) return false;
    if (steps_[next_]()) {
      ++next_;
      step_began_ = Clock::now();
      return next_ < steps_.size();
    }
    if (Clock::now() - step_began_ > std::chrono::seconds(60)) return stop("step " + std::to_string(next_) + " did not end");
    return true;
  }
  bool stop(std::string why) {
    failure = std::move(why);
    return false;
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;
  hv::editor::EditorHost* host_ = nullptr;
  hv::shell::testing::XInput x_;
  bool window_ready_ = false;
  uint64_t passes_ = 0;
  double last_cpu_ = 0, last_cpu_ms_ = 0;
  Clock::time_point step_began_;
};

// What one run measured.
struct BigFileFigures {
  double open_ms = 0;
  double empty_frame_ms = 0, typing_frame_ms = 0, worst_typing_frame_ms = 0;
  double key_frames = 0, worst_key_frames = 0;
  double file_mb = 0, highlight_mb = 0;
  // Added by opening, and after typing once the game's check answered:
  // beside the Workshop showing a page of a small file, and beside the
  // empty Workshop.
  double open_heap_mb = 0, open_resident_mb = 0, typed_heap_mb = 0, typed_resident_mb = 0;
  double empty_open_heap_mb = 0, empty_open_resident_mb = 0, empty_typed_heap_mb = 0, empty_typed_resident_mb = 0;
  // Ctrl+Z after the whole text was deleted: from its press to the pass
  // that drew the text back, the passes that took, and that pass's
  // main-thread processor time.
  double undo_ms = 0, undo_frames = 0, undo_frame_ms = 0;

  // Each figure by its counter's name.
  std::vector<std::pair<const char*, double>> named() const {
    return {{"open_ms", open_ms},
            {"empty_frame_ms", empty_frame_ms},
            {"typing_frame_ms", typing_frame_ms},
            {"worst_typing_frame_ms", worst_typing_frame_ms},
            {"key_frames", key_frames},
            {"worst_key_frames", worst_key_frames},
            {"file_mb", file_mb},
            {"highlight_mb", highlight_mb},
            {"open_heap_mb", open_heap_mb},
            {"open_resident_mb", open_resident_mb},
            {"typed_heap_mb", typed_heap_mb},
            {"typed_resident_mb", typed_resident_mb},
            {"empty_open_heap_mb", empty_open_heap_mb},
            {"empty_open_resident_mb", empty_open_resident_mb},
            {"empty_typed_heap_mb", empty_typed_heap_mb},
            {"empty_typed_resident_mb", empty_typed_resident_mb},
            {"undo_ms", undo_ms},
            {"undo_frames", undo_frames},
            {"undo_frame_ms", undo_frame_ms}};
  }
};

std::vector<WindowDrive::Step> body(WindowDrive& w, const std::string& path, std::size_t bytes, BigFileFigures& out);

// A file asked for as the agent asks, and the frames until it is current.
std::vector<WindowDrive::Step> open_file(WindowDrive& w, const std::string& path,
                                         std::function<void()> asked = {}) {
  return {[&w, path, asked] {
            hv::json::Value args = hv::json::Value::object();
            args.set("file", path);
            if (asked) asked();
            return hv::editor::run_editor_command(w.state(), args).has_value();
          },
          [&w, path] {
            const hv::code::CodeDocument* d = w.state().code->current_document();
            return d && d->path == path;
          }};
}

std::vector<WindowDrive::Step> open_and_type(WindowDrive& w, const std::string& path, std::size_t bytes,
                                             BigFileFigures& out) {
  // The small file first: what the first file of a run costs (the code
  // font's glyphs, the view's first frame) is not this file's.
  std::vector<WindowDrive::Step> steps = open_file(w, kPageFile);
  for (WindowDrive::Step& s : body(w, path, bytes, out)) steps.push_back(std::move(s));
  return steps;
}

// Steps that take the heap in use and the own resident pages at rest: what
// the program freed before is given back (as the game's read and check of
// a large script give back freed pages, ones freed before among them), then
// every thread takes again, over some frames, what it uses a frame (the CPU
// device's threads allocate and free much of each frame's work), and the
// figures are the middle of those frames'.
void take_memory_at_rest(std::vector<WindowDrive::Step>& steps, int frames,
                         std::shared_ptr<std::pair<double, double>> into) {
  steps.push_back([] {
    hv::give_back_freed_memory();
    return true;
  });
  auto samples = std::make_shared<std::vector<std::pair<double, double>>>();
  for (int i = 0; i < frames; ++i)
    steps.push_back([samples] {
      samples->emplace_back(double(heap_bytes()), double(hv::bench::own_resident_bytes()));
      return true;
    });
  steps.push_back([samples, into] {
    *into = medians(*samples);
    return true;
  });
}

std::vector<WindowDrive::Step> body(WindowDrive& w, const std::string& path, std::size_t bytes, BigFileFigures& out) {
  using Step = WindowDrive::Step;
  auto state = [&w]() -> hv::editor::EditorState& { return w.state(); };
  auto doc = [state]() { return state().code->current_document(); };
  const int idle = int(hv::bench::size(60, 5)), keys = int(hv::bench::size(40, 3));
  auto empty = std::make_shared<std::vector<double>>();
  auto typing = std::make_shared<std::vector<double>>();
  auto key_frames = std::make_shared<std::vector<double>>();
  // Heap and resident bytes with the Workshop empty, and showing a page of
  // the small file. Showing any file costs the same drawing (a page of
  // text's meshes, and on the CPU device its binning of their triangles);
  // what this file adds is what it costs beyond that page.
  auto empty_base = std::make_shared<std::pair<double, double>>();
  auto page_base = std::make_shared<std::pair<double, double>>();
  const auto added_mb = [](const std::pair<double, double>& now, const std::pair<double, double>& base) {
    return std::pair{(now.first - base.first) / 1e6, (now.second - base.second) / 1e6};
  };
  auto asked = std::make_shared<Clock::time_point>();
  std::vector<Step> steps;
  // The Workshop's frames with no file shown (the small one closed), and
  // the memory then.
  steps.push_back([state] {
    if (!state().code->documents.empty()) state().code->close_document(0);
    return true;
  });
  for (int i = 0; i < idle; ++i)
    steps.push_back([&w, empty] {
      empty->push_back(w.last_cpu_ms());
      return true;
    });
  take_memory_at_rest(steps, idle, empty_base);
  // The small file's page again, and the memory then; it stays open behind
  // the large file.
  for (Step& s : open_file(w, kPageFile)) steps.push_back(std::move(s));
  take_memory_at_rest(steps, idle, page_base);
  for (Step& s : open_file(w, path, [asked] { *asked = Clock::now(); })) steps.push_back(std::move(s));
  // Current after a frame's pump: the next frame is the first that shows it.
  steps.push_back([&out, asked, added_mb, empty_base, page_base] {
    out.open_ms = std::chrono::duration<double, std::milli>(Clock::now() - *asked).count();
    const std::pair<double, double> now{double(heap_bytes()), double(hv::bench::own_resident_bytes())};
    std::tie(out.open_heap_mb, out.open_resident_mb) = added_mb(now, *page_base);
    std::tie(out.empty_open_heap_mb, out.empty_open_resident_mb) = added_mb(now, *empty_base);
    return true;
  });
  // The caret into the middle and the keyboard to the editor, by a click.
  steps.push_back([doc, state] {
    const uint64_t line = doc()->text.lines() / 2;
    const uint64_t at = doc()->text.line_start(line).chars + 1;
    state().code->documents[*state().code->current].pending_selection = std::pair{at, at};
    state().code->documents[*state().code->current].pending_reveal = line + 1;
    return true;
  });
  for (int i = 0; i < 3; ++i) steps.push_back([] { return true; });
  steps.push_back([&w] {
    w.x().click(560, 330);
    return true;
  });
  for (int i = 0; i < 3; ++i) steps.push_back([] { return true; });
  for (int k = 0; k < keys; ++k) {
    auto sent = std::make_shared<uint64_t>(0), version = std::make_shared<uint64_t>(0);
    steps.push_back([&w, doc, sent, version] {
      *version = doc()->version;
      *sent = w.pass();
      return w.x().tap("x");
    });
    // The pass that edited the text drew it: the edit is made before the view paints.
    steps.push_back([&w, doc, sent, version, key_frames, typing] {
      if (doc()->version == *version) {
        if (w.pass() > *sent) typing->push_back(w.last_cpu_ms());
        return false;
      }
      typing->push_back(w.last_cpu_ms());
      key_frames->push_back(double(w.pass() - *sent));
      return true;
    });
    steps.push_back([] { return true; });
  }
  // The game's check of the last text answered.
  steps.push_back([doc, state] {
    const auto& pending = state().code->pending;
    return doc()->checked_version == doc()->version &&
           std::none_of(pending.begin(), pending.end(), [](const hv::code::PendingCodeCommand& p) {
             return std::holds_alternative<hv::code::reply::Check>(p.kind);
           });
  });
  // Then the memory at rest, as the baselines were taken.
  auto typed = std::make_shared<std::pair<double, double>>();
  take_memory_at_rest(steps, idle, typed);
  // Once the typing is an undo point of its own, the whole text selected
  // and deleted, some frames for what follows the edit, then Ctrl+Z until
  // the text is back.
  auto whole = std::make_shared<uint64_t>(0), undo_sent_pass = std::make_shared<uint64_t>(0);
  auto undo_sent = std::make_shared<Clock::time_point>();
  steps.push_back([doc] { return !doc()->history.run_open(); });
  steps.push_back([&w, doc, whole] {
    *whole = doc()->text.chars();
    return w.x().tap_chord({"Control_L", "a"});
  });
  steps.push_back([doc, whole] { return doc()->anchor == 0 && doc()->head == *whole; });
  steps.push_back([&w] { return w.x().tap("Delete"); });
  steps.push_back([doc] { return doc()->text.chars() == 0; });
  for (int i = 0; i < 10; ++i) steps.push_back([] { return true; });
  steps.push_back([&w, undo_sent, undo_sent_pass] {
    *undo_sent = Clock::now();
    *undo_sent_pass = w.pass();
    return w.x().tap_chord({"Control_L", "z"});
  });
  steps.push_back([&w, &out, doc, whole, undo_sent, undo_sent_pass] {
    if (doc()->text.chars() != *whole) return false;
    out.undo_ms = std::chrono::duration<double, std::milli>(Clock::now() - *undo_sent).count();
    out.undo_frames = double(w.pass() - *undo_sent_pass);
    out.undo_frame_ms = w.last_cpu_ms();
    return true;
  });
  steps.push_back([&out, typed, added_mb, empty_base, page_base, bytes, empty, typing, key_frames, state] {
    std::tie(out.typed_heap_mb, out.typed_resident_mb) = added_mb(*typed, *page_base);
    std::tie(out.empty_typed_heap_mb, out.empty_typed_resident_mb) = added_mb(*typed, *empty_base);
    out.empty_frame_ms = mean(*empty);
    out.typing_frame_ms = mean(*typing);
    out.worst_typing_frame_ms = typing->empty() ? 0 : *std::max_element(typing->begin(), typing->end());
    out.key_frames = mean(*key_frames);
    out.worst_key_frames = key_frames->empty() ? 0 : *std::max_element(key_frames->begin(), key_frames->end());
    out.file_mb = double(bytes) / 1e6;
    // The highlighting the view holds: each line's state, and the runs of
    // the rows in view.
    const hv::code::HighlightCache& h = state().workshop->highlight;
    std::size_t runs = 0;
    for (const auto& [row, list] : h.rows) runs += list.size();
    out.highlight_mb = double(h.lines.held_bytes() + runs * sizeof(hv::code::LineRun)) / 1e6;
    return true;
  });
  return steps;
}

void BM_WorkshopBigFile(benchmark::State& state) {
  const int lines = int(state.range(0) == 0 ? hv::bench::size(100'000, 2'000) : hv::bench::size(1'000, 100));
  const fs::path dir = fs::temp_directory_path() / ("hv-bench-big-file-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  hv::ScopedEnv env;
  env.set("XDG_CONFIG_HOME", (dir / "config").string());
  env.set("XDG_DATA_HOME", (dir / "data").string());
  env.set("HALVERN_MUTE", "1");
  const fs::path game = dir / "game";
  if (!hv::play::create_new_game(game, "Bench", "3d")) return state.SkipWithError("could not write the starter");
  const std::string text = script_of(lines);
  if (!hv::write_file_atomic(game / "scripts" / "big.luau", text) ||
      !hv::write_file_atomic(game / kPageFile, script_of(100)))
    return state.SkipWithError("could not write the scripts");
  BigFileFigures f;
  for (auto _ : state) {
    WindowDrive w;
    const int status = w.run(game, open_and_type(w, "scripts/big.luau", text.size(), f));
    if (!w.failure.empty() || status != 0) {
      state.SkipWithError(w.failure.empty() ? "the window ended in an error" : w.failure.c_str());
      break;
    }
    state.SetIterationTime(f.open_ms / 1e3);
  }
  state.counters["lines"] = lines;
  for (const auto& [name, figure] : f.named()) state.counters[name] = figure;
  fs::remove_all(dir);
}
BENCHMARK(BM_WorkshopBigFile)->Name("BM_WorkshopBigFile/100000_lines")->Arg(0)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkshopBigFile)->Name("BM_WorkshopBigFile/1000_lines")->Arg(1)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void print(const hv::bench::Figures& figures, const char* name) {
  const auto c = [&](const char* key) { return figures.counter(name, key); };
  if (!figures.find(name)) return;
  std::printf("%s: %.0f lines, %.2f MB\n", name, c("lines"), c("file_mb"));
  std::printf("  open: %.0f ms (goal within 300 ms)\n", c("open_ms"));
  std::printf("  frame while typing: %.2f ms, worst %.2f ms; empty Workshop %.2f ms (goal within 1 ms of it)\n",
              c("typing_frame_ms"), c("worst_typing_frame_ms"), c("empty_frame_ms"));
  std::printf("  key to drawn: %.1f frames after the press, worst %.0f (goal: the next frame)\n", c("key_frames"),
              c("worst_key_frames"));
  std::printf("  memory the file adds beside a page of a small file: at open heap %.1f MB, resident %.1f MB; "
              "after typing heap %.1f MB, resident %.1f MB; goal: twice the file plus its highlighting (%.2f MB): "
              "%.1f MB\n",
              c("open_heap_mb"), c("open_resident_mb"), c("typed_heap_mb"), c("typed_resident_mb"), c("highlight_mb"),
              2 * c("file_mb") + c("highlight_mb"));
  std::printf("  the same beside the empty Workshop: at open heap %.1f MB, resident %.1f MB; "
              "after typing heap %.1f MB, resident %.1f MB\n",
              c("empty_open_heap_mb"), c("empty_open_resident_mb"), c("empty_typed_heap_mb"),
              c("empty_typed_resident_mb"));
  std::printf("  Ctrl+Z after all was deleted: the text back %.0f ms after the press, %.0f frames, that frame "
              "%.1f ms of the main thread (goal within 100 ms)\n",
              c("undo_ms"), c("undo_frames"), c("undo_frame_ms"));
}

}  // namespace

int main(int argc, char** argv) {
  hv::bench::run_on_a_display(argc, argv, "-screen 0 1600x1200x24");
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    print(figures, "BM_WorkshopBigFile/100000_lines/0");
    print(figures, "BM_WorkshopBigFile/1000_lines/1");
  });
}
