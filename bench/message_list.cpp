// The Agent panel's message list in a headless UI pass, in thread CPU
// time: a frame scrolled to the end of a long conversation (2,000 entries:
// replies of 1 to 4 KB with lists, code and tables, runs of tool calls in
// every state, 200 changes), with rows far outside the view passed over at
// their remembered heights and, for comparison, with every row drawn; and
// a frame while a reply streams in, 40 characters a frame up to 40 KB.
// Goals: the long conversation under 1 ms and at least 10x faster than
// drawing every row; streaming under 1 ms a frame.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <algorithm>
#include <memory>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/figures.h"
#include "editor/agent_panel/message_list.h"
#include "editor/chat/chat_session.h"
#include "json/text/reader.h"
#include "shell/ui_root/ui_context.h"
#include "ui/kit/kit.h"

namespace {

using namespace hv::editor;

// Lets a ChatSession be built without an engine: each query gets an empty or fixed answer. The
// benchmarks write the transcript directly instead of running turns.
class NoHost final : public AgentHost {
 public:
  std::string agent_system_prompt() const override { return ""; }
  hv::json::Value agent_tool_descriptions() const override { return hv::json::Value::array(); }
  bool agent_call_is_read_only(std::string_view, const hv::json::Value&) const override { return true; }
  CallPlan plan_agent_tool_call(std::string_view, const hv::json::Value&) const override {
    return PlanDone{ChatToolResult{"", std::nullopt, false}};
  }
  const hv::engine::CommandRow* agent_tool_row(std::string_view) const override { return nullptr; }
  ChatToolResult game_reply_to_tool_result(std::string_view, const hv::json::Value&, const hv::json::Value&) const override {
    return {};
  }
  std::vector<Skill> list_skills() const override { return {}; }
  hv::Status save_user_skill(std::string_view, std::string_view, std::string_view) const override { return {}; }
  hv::Status delete_user_skill(std::string_view) const override { return {}; }
  std::optional<std::filesystem::path> skills_folder() const override { return std::nullopt; }
  std::optional<std::filesystem::path> agent_logs_folder() const override { return std::nullopt; }
};

// A reply of about `bytes` bytes: a heading, paragraphs, a list, a code
// block and a table, repeated.
std::string reply_text(std::size_t bytes, int seed) {
  // Only the heading depends on the seed. The length is tested before each part, so the text
  // overshoots `bytes` by less than one part, and a size below the heading's gives the heading
  // alone.
  std::string text = "## Step " + std::to_string(seed) + "\n\n";
  int part = 0;
  while (text.size() < bytes) {
    switch (part++ % 4) {
      case 0:
        text += "The spinner turns at **90** degrees a second; the `speed` var sets it, and the tree "
                "beside it sways a little in the wind.\n\n";
        break;
      case 1: text += "- faster spinner\n- red accents on the ground\n  - a nested point\n1. first\n2. second\n\n"; break;
      case 2: text += "```\nlocal speed = 180\nfunction update(dt)\n  spin(dt * speed)\nend\n```\n\n"; break;
      default: text += "| name | speed | colour |\n|---|---|---|\n| spinner | 180 | red |\n| tree | 0 | green |\n\n"; break;
    }
  }
  return text;
}

void add(ChatSession& chat, EntryKind kind, std::string text) {
  ChatEntry e;
  e.kind = kind;
  e.text = std::move(text);
  chat.transcript.push_back(std::move(e));
}

// Odd n makes a `set` call and even n a `write_file` call; long_conversation later reads the name
// back to choose the kind of change it records.
void add_tool(ChatSession& chat, ToolCallState state, int n) {
  ChatEntry e;
  e.kind = EntryKind::Tool;
  e.call.name = n % 2 ? "set" : "write_file";
  // Both inputs are fixed, valid JSON, so the parse result is dereferenced unchecked. In a raw
  // string `\n` reaches the parser as an escape and becomes a line break there.
  e.call.input = n % 2 ? *hv::json::parse(R"({"id":7,"position":[1,2,3]})")
                       : *hv::json::parse(R"({"path":"scripts/a.luau","text":"local a = 1\nprint(a)\n"})");
  e.call.state = state;
  if (state == ToolCallState::Failed) e.call.result = std::string(600, 'e');
  chat.transcript.push_back(std::move(e));
}

// 2,000 entries; the tool runs go through every state; 200 changes.
void long_conversation(ChatSession& chat, std::size_t entries) {
  const ToolCallState states[] = {ToolCallState::Done,    ToolCallState::Done,   ToolCallState::Failed,
                                  ToolCallState::Denied,  ToolCallState::Dropped, ToolCallState::Queued,
                                  ToolCallState::Running, ToolCallState::Asking};
  int n = 0;
  // Each turn adds eight entries, so 2,000 come from exactly 250 turns. A count that is no
  // multiple of eight overshoots and is cut back by the resize below.
  while (chat.transcript.size() < entries) {
    add(chat, EntryKind::User, "Please change step " + std::to_string(n) + " of the game");
    add(chat, EntryKind::Thinking, "Looking at the scene first.");
    add(chat, EntryKind::Reply, reply_text(1024 + std::size_t(n % 4) * 1024, n));
    // Starting one slot later each turn brings all eight states round: turn 0 takes Done, Done,
    // Failed, Denied; turn 1 takes Done, Failed, Denied, Dropped. The pattern repeats after eight
    // turns.
    for (int k = 0; k < 4; ++k) add_tool(chat, states[(n + k) % 8], k);
    add(chat, EntryKind::Note, "Older messages summarized.");
    ++n;
  }
  // Cut before the changes are made, so that each tool_index points at an entry that still exists.
  chat.transcript.resize(entries);
  // One change per Done call, up to 200. Eight turns hold eight such calls, so 2,000 entries offer
  // 251 and the cap applies, while 200 entries give only 26.
  for (std::size_t i = 0; i < chat.transcript.size() && chat.changes.size() < 200; ++i) {
    if (chat.transcript[i].kind != EntryKind::Tool || chat.transcript[i].call.state != ToolCallState::Done) continue;
    ChangeRecord r;
    r.kind = chat.transcript[i].call.name == "set" ? ChangeRecordKind::EntityChanged : ChangeRecordKind::FileWritten;
    r.name = "spinner";
    r.path = "scripts/a.luau";
    r.changed_keys = {"position"};
    r.tool_index = i;
    chat.changes.push_back(r);
  }
}

struct Frame {
  // A member initializer runs before the constructor's body, so the context exists by the time
  // GetIO is called.
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  Frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {384, 800};
    io.DeltaTime = 1.0f / 60;
    // Gives each ImGuiKey the key index of the same number, a table that a platform backend would
    // normally fill.
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
  }
  ~Frame() { hv::shell::destroy_ui_context(context); }
  MessageListStats draw(const ChatSession& chat, bool skip) {
    MessageListStats stats;
    // A new set each frame, dropped unread: nothing here acts on what the panel asks for.
    PanelActions actions;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({384, 800});
    ImGui::Begin("agent", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    const hv::ui::Theme theme = hv::ui::ui_theme();
    stats = draw_message_list(theme, chat, actions, ImGui::GetContentRegionAvail().x, {.skip_far_rows = skip});
    ImGui::SetScrollHereY(1.0f);  // stays at the end as the list grows
    ImGui::End();
    ImGui::Render();
    return stats;
  }
};

void BM_LongConversation(benchmark::State& state) {
  // The library may call this function several times with growing iteration counts until the
  // minimum time is met. The conversation is rebuilt each time, outside the measured span.
  const bool skip = state.range(0) != 0;
  ChatSession chat(std::make_shared<NoHost>());
  long_conversation(chat, hv::bench::size<std::size_t>(2000, 200));
  Frame frame;
  // Untimed frames come first: the scroll request at the end of a frame takes effect in a later
  // one, and rows can be passed over only once their heights are remembered.
  for (int i = 0; i < 4; ++i) frame.draw(chat, skip);
  MessageListStats last;
  for (auto _ : state) {
    const double start = hv::bench::thread_cpu_seconds();
    last = frame.draw(chat, skip);
    state.SetIterationTime(hv::bench::thread_cpu_seconds() - start);
  }
  state.counters["entries"] = double(chat.transcript.size());
  state.counters["rows"] = double(last.rows);
  state.counters["drawn"] = double(last.drawn);
  state.counters["changes"] = double(chat.changes.size());
}
// Arg adds "/1" here and "/0" below to the name, and main looks the figures up with those endings,
// so change both together.
BENCHMARK(BM_LongConversation)->Name("BM_MessageList/long_skipping")->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));
BENCHMARK(BM_LongConversation)->Name("BM_MessageList/long_every_row")->Arg(0)->UseManualTime()
    ->Unit(benchmark::kMicrosecond)->MinTime(hv::bench::min_time(1.0));

void BM_Streaming(benchmark::State& state) {
  ChatSession chat(std::make_shared<NoHost>());
  long_conversation(chat, 200);
  chat.turn_running = true;
  const std::string full = reply_text(hv::bench::size<std::size_t>(40 * 1024, 2048), 1);
  // Must be added last, because the loop grows whatever entry is at the back of the transcript.
  add(chat, EntryKind::Reply, "");
  Frame frame;
  for (int i = 0; i < 4; ++i) frame.draw(chat, true);
  std::size_t at = 0;
  double worst = 0;
  for (auto _ : state) {
    // Starts the reply again once the whole text is in. This also keeps `at` inside the text,
    // since append throws for a position past the end; a last piece shorter than 40 is simply what
    // remains.
    if (at >= full.size()) at = 0;
    std::string& text = chat.transcript.back().text;
    if (at == 0) text.clear();
    text.append(full, at, 40);
    at += 40;
    // The clock starts after the append, so growing the string is not counted, only the frame that
    // shows it.
    const double start = hv::bench::thread_cpu_seconds();
    frame.draw(chat, true);
    const double took = hv::bench::thread_cpu_seconds() - start;
    worst = std::max(worst, took);
    state.SetIterationTime(took);
  }
  state.counters["reply_bytes"] = double(full.size());
  state.counters["worst_us"] = worst * 1e6;
}
// A fixed count, so that runs cover the same growth: 1,024 frames of 40 characters make 40,960,
// the 40 KB asked of reply_text.
BENCHMARK(BM_Streaming)->Name("BM_MessageList/streaming_40kb")->UseManualTime()->Unit(benchmark::kMicrosecond)
    ->Iterations(hv::bench::iterations(1024));

}  // namespace

int main(int argc, char** argv) {
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& figures) {
    const double skipping = figures.ms("BM_MessageList/long_skipping/1");
    const double every = figures.ms("BM_MessageList/long_every_row/0");
    std::printf("long conversation: %.3f ms a frame (goal under 1 ms)\n", skipping);
    // Guards the division when the skipping benchmark gave no figure above zero.
    if (skipping > 0) std::printf("every row drawn / skipping: %.1fx (goal at least 10x)\n", every / skipping);
    std::printf("streaming 40 KB: %.3f ms a frame, %.3f ms at worst (goal under 1 ms)\n",
                figures.ms("BM_MessageList/streaming_40kb"),
                figures.counter("BM_MessageList/streaming_40kb", "worst_us") / 1e3);
  });
}
