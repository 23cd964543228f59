// The Agent tab's frame on the main thread, in thread CPU time, drawn by
// the tab's draw_panel in a 400 x 900 region: a conversation of 2,000
// entries with 4 working subagents; the settings menu open on its Model
// page with 200 models; and one character typed into a composer holding
// 50,000 characters. Goals: under 1.5 ms each.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <utility>
#include <string_view>

#include "bench/bench_size.h"
#include "bench/cpu_clock.h"
#include "bench/figures.h"
#include "editor/agent_panel/panel_view.h"
#include "editor/agent_panel/settings_menu.h"
#include "editor/chat/chat_session.h"
#include "editor/state/editor_state.h"
#include "editor/tests/stub_agent_host.h"
#include "json/text/reader.h"
#include "shell/ui_root/ui_context.h"

namespace {

using namespace hv::editor;

constexpr float kWidth = 400, kHeight = 900;

// Each benchmark builds its own tab, so none inherits another's windows or typed text. The member
// initialiser makes the context before the constructor body runs, which matters because GetIO()
// there works on the current context. The destructor body destroys it while the chat state and
// host are still alive.
struct Tab {
  ImGuiContext* context = hv::shell::create_ui_context(hv::ui::dark_theme());
  std::shared_ptr<testing::StubAgentHost> host = std::make_shared<testing::StubAgentHost>();
  EditorState state;
  std::function<void()> before_panel;  // once, in the next frame

  Tab() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {1280, 1000};
    // A fixed step of 1/60 s gives ImGui the same clock in every frame, however fast the frames
    // really run.
    io.DeltaTime = 1.0f / 60;
    io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    state.chat = std::make_unique<ChatSession>(host);
    ChatSession& chat = *state.chat;
    chat.state = {HelperState::Kind::Ready, {}};
    chat.api_key_source = chat.cursor_key_source = "env";
    chat.turn_running = true;
    for (int i = 0; i < 2000; ++i) {
      ChatEntry e;
      // The 2,000 entries split evenly into 500 of each kind: entry 4 is a user message about
      // crate 4, entry 5 a thought about entity 5, entry 6 a finished tool call and entry 7 a
      // Markdown reply.
      switch (i % 4) {
        case 0: e.kind = EntryKind::User; e.text = "Make the crate " + std::to_string(i) + " red, please."; break;
        case 1: e.kind = EntryKind::Thinking; e.text = "The crate is entity " + std::to_string(i) + "."; break;
        case 2:
          e.kind = EntryKind::Tool;
          e.call.name = "set";
          e.call.input = *hv::json::parse(R"({"id": 3, "material": "red"})");
          e.call.state = ToolCallState::Done;
          e.call.result = "ok";
          break;
        default:
          e.kind = EntryKind::Reply;
          e.text = "Done: the **crate** is red now.\n\n- one\n- two\n\n`set` changed its material.";
      }
      chat.transcript.push_back(std::move(e));
    }
    // The subagents share the main session's host but own their sessions. Their index is also
    // their number and colour, so kCollabColours needs at least as many entries as this loop has
    // turns.
    for (std::size_t n = 0; n < 4; ++n) {
      Subagent sub;
      sub.session = std::make_unique<ChatSession>(host);
      sub.session->state = {HelperState::Kind::Ready, {}};
      sub.session->turn_running = true;
      sub.name = "Helper" + std::to_string(n);
      sub.task = "Build part " + std::to_string(n) + " of the level";
      sub.number = n;
      sub.colour = kCollabColours[n];
      chat.subagents.push_back(std::move(sub));
    }
  }
  ~Tab() { hv::shell::destroy_ui_context(context); }

  // Returns seconds, the unit SetIterationTime takes. The span runs from NewFrame through Render,
  // which finishes the draw lists but sends nothing to a GPU.
  double frame() {
    const double start = hv::bench::thread_cpu_seconds();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({kWidth, kHeight});
    ImGui::Begin("dock", nullptr, ImGuiWindowFlags_NoDecoration);
    // The exchange empties the member before the call, so the next frame can't run it again. It
    // runs inside the "dock" window, just ahead of the panel that is to see its effect.
    if (before_panel) std::exchange(before_panel, nullptr)();
    draw_panel(state, *state.chat, hv::ui::dark_theme());
    ImGui::End();
    ImGui::Render();
    return hv::bench::thread_cpu_seconds() - start;
  }
  // Runs frames whose times are dropped, so one-off work such as creating windows stays out of the
  // figures.
  void settle() {
    for (int i = 0; i < 4; ++i) frame();
  }
};

void BM_AgentTabFrame(benchmark::State& state) {
  Tab tab;
  tab.settle();
  for (auto _ : state) state.SetIterationTime(tab.frame());
}
BENCHMARK(BM_AgentTabFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

void BM_AgentTabModelPage(benchmark::State& state) {
  Tab tab;
  ChatSession& chat = *tab.state.chat;
  chat.models.clear();
  // Even numbers become "claude-model-0" and so on, odd ones "cursor:model-1", 100 of each.
  for (int i = 0; i < 200; ++i)
    chat.models.push_back({(i % 2 ? "cursor:model-" : "claude-model-") + std::to_string(i), "Model " + std::to_string(i)});
  tab.settle();
  // The plus button's click opens the menu; the page is the one a click
  // on its Model row shows, kept where the menu keeps it.
  tab.before_panel = [] {
    // This is a toggle, so it opens the menu only if it was closed before.
    toggle_settings_menu();
    // Both strings must match the ones the menu hashes, with the menu's id as the seed for "page";
    // otherwise the value lands in a slot that the menu never reads.
    const ImGuiID menu = ImHashStr("halvern-agent-settings-menu");
    hv::ui::set_kit_memory(ImHashStr("page", 0, menu), MenuPage::Model);
  };
  tab.settle();
  // Without this check a changed id would quietly time the wrong page. After SkipWithError the
  // loop below makes no passes.
  if (!settings_menu_open() || settings_menu_page() != MenuPage::Model) state.SkipWithError("the Model page is not open");
  for (auto _ : state) state.SetIterationTime(tab.frame());
}
BENCHMARK(BM_AgentTabModelPage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

void BM_AgentTabTyping(benchmark::State& state) {
  Tab tab;
  ChatSession& chat = *tab.state.chat;
  chat.turn_running = false;
  chat.composer.assign(50000, 'a');
  // Overwrites characters instead of inserting, so the length stays 50,000: newlines at 80, 160,
  // up to 49,920 make 625 lines.
  for (std::size_t i = 80; i < chat.composer.size(); i += 80) chat.composer[i] = '\n';
  tab.settle();
  // A click into the message field gives it the keyboard.
  ImGuiWindow* field = nullptr;
  // ImGui draws a multiline text field in a child window whose name contains the field's label,
  // and that window exists only once the field has been drawn, hence the settling first.
  for (ImGuiWindow* w : GImGui->Windows)
    if (std::string_view(w->Name).find("##text") != std::string_view::npos) field = w;
  if (!field) return state.SkipWithError("no message field");
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = {field->Pos.x + field->Size.x / 2, field->Pos.y + field->Size.y / 2};
  tab.frame();
  // Press and release need a frame each, since ImGui finds clicks by comparing the button with the
  // frame before. The frame ahead of the press lets the field become hovered.
  io.MouseDown[0] = true;
  tab.frame();
  io.MouseDown[0] = false;
  tab.settle();
  const std::size_t before = chat.composer.size();
  for (auto _ : state) {
    // Queued before the clock starts and taken in by the frame that follows. Nothing is removed,
    // so the message grows by a character with each pass.
    io.AddInputCharacter('b');
    state.SetIterationTime(tab.frame());
  }
  if (chat.composer.size() == before) state.SkipWithError("the typed characters did not reach the message");
}
BENCHMARK(BM_AgentTabTyping)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

}  // namespace

int main(int argc, char** argv) {
  return hv::bench::run_with_figures(argc, argv, [](const hv::bench::Figures& f) {
    // The names must match the registered benchmarks, and the counts in the text are fixed words,
    // to be changed along with the loops above.
    std::printf("agent tab frame (2,000 entries, 4 subagents): %.3f ms (goal < 1.5)\n", f.ms("BM_AgentTabFrame"));
    std::printf("with the Model page of 200 models open:       %.3f ms (goal < 1.5)\n", f.ms("BM_AgentTabModelPage"));
    std::printf("a character typed into 50,000 characters:     %.3f ms (goal < 1.5)\n", f.ms("BM_AgentTabTyping"));
  });
}
