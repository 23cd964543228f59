// The Agent panel's transcript as a user sees it: a conversation of the
// real agent program with a stand-in Messages API on loopback, its tool
// calls run on a simulation thread over the 3d starter, drawn by the UI
// renderer offscreen (384 points wide) and checked region by region.

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "asset/load/png_write.h"
#include "editor/agent_panel/change_review.h"
#include "editor/agent_panel/message_list.h"
#include "editor/agent_panel/panel_action.h"
#include "editor/agent_panel/panel_draw.h"
#include "editor/chat/chat_session.h"
#include "engine/sim/agent_request.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "net/tests/fake_http_server.h"
#include "play/tests/fake_messages.h"
#include "play/commands/game_table.h"
#include "play/mcp/agent_host.h"
#include "play/tests/game_sim.h"
#include "play/templates/new_game.h"
#include "render/gpu/render_error.h"
#include "render/tests/gpu_fixture.h"
#include "render/ui/imgui_adapter.h"
#include "render/ui/ui_renderer.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/text_layout.h"
#include "platform/tests/remove_folder.h"

namespace hv::play::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace hv::editor;
using render::testing::GpuTest;
using render::testing::Pixel;

constexpr VkExtent2D kTarget{384, 800};

constexpr std::string_view kThought = "The spinner turns at 90 degrees a second; twice that reads better.";
constexpr std::string_view kReply = "# Spinner\n\n- twice as fast\n- a note of the plan\n\n```\nspeed = 180\n```";
constexpr std::string_view kNote = "# Plan\nfaster spinner\nred accents\nmore trees\nsound\nlights\n";

bool near(Pixel got, ui::Rgba want, int tolerance) {
  return std::abs(got[0] - want.r) <= tolerance && std::abs(got[1] - want.g) <= tolerance &&
         std::abs(got[2] - want.b) <= tolerance;
}
std::string text_of(Pixel p) {
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

class AgentPanelPictures : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto made = render::UiRenderer::create(gpu(), VK_FORMAT_R8G8B8A8_SRGB);
    ASSERT_TRUE(made) << render::render_error_text(made.error());
    renderer.emplace(std::move(*made));
    ImGui::GetIO().DisplaySize = {float(kTarget.width), float(kTarget.height)};
    ui::trace_painted_texts(&texts);

    dir = fs::temp_directory_path() / ("hv-panel-pictures-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (auto [name, value] : {std::pair<const char*, std::string>{"XDG_CONFIG_HOME", (dir / "config").string()},
                               {"XDG_DATA_HOME", (dir / "data").string()},
                               {"HOME", dir.string()},
                               {"HALVERN_MUTE", "1"},
                               {"HALVERN_AGENT_HELPER", HV_AGENT_PROGRAM},
                               {"ANTHROPIC_BASE_URL", provider.url()},
                               {"ANTHROPIC_API_KEY", "test-key"}}) {
      const char* old = std::getenv(name);
      saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
    game = dir / "game";
    ASSERT_TRUE(create_new_game(game, "Pictures", "3d"));

    sim.start(game.string(), (dir / "saves").string());
  }
  void TearDown() override {
    ui::trace_painted_texts(nullptr);
    chat.reset();
    sim.stop();
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
    remove_folder_when_quiet(dir);
    GpuTest::TearDown();
  }

  bool poll_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      chat->poll_helper(context);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // Two passes of the transcript over the panel colour (the first lays out
  // and measures, the second draws in place), the review under it, the last
  // one drawn offscreen and read back.
  std::vector<uint8_t> draw(std::function<void()> before = {}) {
    actions.clear();
    for (int i = 0; i < 2; ++i) {
      texts.clear();
      ui.bare_pass([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
        ImGui::Begin("agent", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleVar();
        ImGui::GetWindowDrawList()->AddRectFilled({0, 0}, ImGui::GetIO().DisplaySize, ui::col32(theme.bg));
        if (before) before();
        draw_message_list(theme, *chat, actions, float(kTarget.width));
        if (!chat->changes.empty()) {
          add_space(12);
          draw_change_review(theme, *chat, actions, float(kTarget.width));
        }
        ImGui::End();
      });
    }
    render::TextureUpdates textures{{render::kImguiFontTexture, {render::imgui_font_image(*ImGui::GetIO().Fonts)}}};
    return draw_ui_offscreen(*renderer, textures, render::imgui_output(*ImGui::GetDrawData()), VK_FORMAT_R8G8B8A8_SRGB,
                             kTarget);
  }

  // Keeps the picture for a person to look at when HV_PICTURES names a folder.
  void keep(const std::vector<uint8_t>& pixels, std::string_view name) {
    const char* folder = std::getenv("HV_PICTURES");
    if (!folder) return;
    fs::create_directories(folder);
    EXPECT_TRUE(asset::save_png(fs::path(folder) / (std::string(name) + ".png"),
                         std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()), kTarget.width,
                         kTarget.height));
  }

  Pixel at(const std::vector<uint8_t>& p, float x, float y) {
    return render::testing::pixel_at(p, kTarget.width, static_cast<uint32_t>(std::clamp(x, 0.0f, 383.0f)),
                                     static_cast<uint32_t>(std::clamp(y, 0.0f, 799.0f)));
  }
  // Whether some pixel of the rectangle is within `tolerance` of `want`:
  // text is smoothed, so only its strongest pixels reach its colour.
  bool region_has(const std::vector<uint8_t>& p, const ui::Rect& r, ui::Rgba want, int tolerance) {
    for (float y = std::floor(r.min.y); y < r.max.y; ++y)
      for (float x = std::floor(r.min.x); x < r.max.x; ++x)
        if (near(at(p, x, y), want, tolerance)) return true;
    return false;
  }
  // Whether some pixel of the rectangle passes `test` (a hue, for text too
  // small for its strongest pixels to reach its colour).
  bool region_where(const std::vector<uint8_t>& p, const ui::Rect& r, const std::function<bool(Pixel)>& test) {
    for (float y = std::floor(r.min.y); y < r.max.y; ++y)
      for (float x = std::floor(r.min.x); x < r.max.x; ++x)
        if (test(at(p, x, y))) return true;
    return false;
  }
  const ui::PaintedText* find(std::string_view text) const {
    for (const ui::PaintedText& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }

  net::testing::FakeHttpServer provider;
  ui::test::HeadlessUi ui;
  const ui::Theme theme = ui::dark_theme();
  std::optional<render::UiRenderer> renderer;
  fs::path dir, game;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  GameSim sim;
  ChatContext context{sim.app};
  std::unique_ptr<ChatSession> chat;
  PanelActions actions;
  std::vector<ui::PaintedText> texts;
};

TEST_F(AgentPanelPictures, AConversationWithAPermissionAndItsReview) {
  const json::Value listed = sim.command("get", R"({"name":"spinner"})");
  const json::Value* found = listed.find("result");
  ASSERT_TRUE(found && found->find("id")) << json::to_text(listed);
  const std::string spinner = std::to_string(found->find("id")->number().u);

  net::testing::FakeReply turn;
  turn.pieces = {message_start() + block_start(0, R"({"type":"thinking","thinking":""})") +
                 delta(0, R"({"type":"thinking_delta","thinking":)" + quoted(kThought) + "}") + block_stop(0) +
                 block_start(1, R"({"type":"text","text":""})") +
                 delta(1, R"({"type":"text_delta","text":)" + quoted(kReply) + "}") + block_stop(1) +
                 tool_use(2, "t1", "set", R"({"id":)" + spinner + R"(,"vars":{"speed":180}})") +
                 tool_use(3, "t2", "write_file", R"({"path":"notes.md","text":)" + quoted(kNote) + "}") +
                 message_end("tool_use")};
  provider.push(turn);
  net::testing::FakeReply done;
  done.pieces = {message_start() + block_start(0, R"({"type":"text","text":""})") +
                 delta(0, R"({"type":"text_delta","text":"The spinner turns twice as fast now."})") + block_stop(0) +
                 message_end("end_turn")};
  provider.push(done);

  chat = std::make_unique<ChatSession>(make_agent_host(game, game_commands()));
  chat->start_agent_helper();
  ASSERT_TRUE(poll_until([&] { return chat->state.kind == HelperState::Kind::Ready; })) << chat->state.message;
  chat->composer = "Make the spinner faster and note the plan";
  apply_panel_actions(*chat, {PanelAction::plain(PanelTag::Send)}, {.game_folder = game});
  ASSERT_TRUE(poll_until([&] { return chat->first_asking_call().has_value(); })) << chat->transcript.size();
  ASSERT_GE(chat->transcript.size(), 5u);
  ASSERT_EQ(chat->transcript[1].kind, EntryKind::Thinking);
  ASSERT_EQ(chat->transcript[2].kind, EntryKind::Reply);

  // Open the thought with a click on its header.
  draw();
  const ui::PaintedText* thought = find("Thought");
  ASSERT_TRUE(thought);
  const ImVec2 header = thought->rect.centre();
  ui.mouse(header.x, header.y, true);
  draw();
  ui.mouse(header.x, header.y, false);
  draw();
  ui.mouse(0, 799, false);
  const std::vector<uint8_t> asking = draw();
  ASSERT_FALSE(asking.empty());
  keep(asking, "agent-panel-asking");

  // (1) The user's bubble at the right in slot 24, the reply's code block
  // in slot 21, the open thinking section in the secondary text colour.
  const ImRect bubble = ui::test::drawn_bounds(ui::col32(theme.control));
  ASSERT_LT(bubble.Min.x, bubble.Max.x);
  EXPECT_NEAR(bubble.Max.x, 384, 1.5f);
  EXPECT_GT(bubble.Min.x, 40);
  EXPECT_TRUE(near(at(asking, bubble.Max.x - 3, bubble.Min.y + 3), theme.control, 3))
      << text_of(at(asking, bubble.Max.x - 3, bubble.Min.y + 3));
  EXPECT_TRUE(near(at(asking, bubble.Min.x - 6, bubble.GetCenter().y), theme.bg, 3));
  const ui::PaintedText* heading = find("Spinner");
  const ui::PaintedText* item = find("twice as fast");
  const ui::PaintedText* code = find("speed = 180");
  ASSERT_TRUE(heading && item && code);
  EXPECT_LT(heading->rect.max.y, item->rect.min.y);
  EXPECT_LT(item->rect.max.y, code->rect.min.y);
  EXPECT_TRUE(near(at(asking, code->rect.min.x - 4, code->rect.centre().y), theme.field_bg, 3))
      << text_of(at(asking, code->rect.min.x - 4, code->rect.centre().y));
  EXPECT_TRUE(region_has(asking, code->rect, theme.text, 40));
  const ui::PaintedText* thinking = find(kThought);
  ASSERT_TRUE(thinking);
  EXPECT_TRUE(region_has(asking, thinking->rect, theme.muted, 24));
  EXPECT_TRUE(find(ui::icon_glyph(0xE5CF)));  // the open chevron

  // (2) The card of the model's set on the spinner: fill slot 2, border slot 6.
  ASSERT_EQ(*chat->first_asking_call(), 3u);
  const ui::PaintedText* title = find("Needs Your OK");
  const ui::PaintedText* summary = find("set #" + spinner + " vars");
  ASSERT_TRUE(title && summary);
  const ImRect card = ui::test::drawn_bounds(ui::col32(theme.surface));
  ASSERT_LT(card.Min.y, card.Max.y);
  EXPECT_TRUE(near(at(asking, card.Min.x + 3, title->rect.min.y - 3), theme.surface, 3))
      << text_of(at(asking, card.Min.x + 3, title->rect.min.y - 3));
  EXPECT_TRUE(near(at(asking, card.Min.x - 0.5f, card.GetCenter().y), theme.border_strong, 4))
      << text_of(at(asking, card.Min.x - 0.5f, card.GetCenter().y));
  EXPECT_TRUE(near(at(asking, card.Max.x - 3, card.Max.y - 3), theme.surface, 3));
  EXPECT_TRUE(find("write_file notes.md, Waiting for OK"));

  // Allow both calls, as a user would: each press queues its answer.
  for (int round = 0; round < 2; ++round) {
    draw();
    const ui::PaintedText* allow = find("Allow");
    ASSERT_TRUE(allow);
    const ImVec2 press = allow->rect.centre();
    ui.mouse(press.x, press.y, true);
    draw();
    ui.mouse(press.x, press.y, false);
    draw();
    ASSERT_EQ(actions.size(), 1u) << round;
    EXPECT_EQ(actions[0].tag, PanelTag::AnswerPermission);
    const PanelActions answers = actions;
    apply_panel_actions(*chat, answers, {.game_folder = game});
    ui.mouse(0, 799, false);
  }
  ASSERT_TRUE(poll_until([&] { return !chat->turn_running; })) << chat->transcript.size();
  ASSERT_EQ(chat->changes.size(), 2u);
  ASSERT_TRUE(chat->changes[0].undo);
  const std::vector<uint8_t> reviewed = draw();
  ASSERT_FALSE(reviewed.empty());
  keep(reviewed, "agent-panel-review");

  // (3) The done row's M marker, the review's Keep and Revert, the written
  // file's preview in slot 42 on slot 21.
  EXPECT_TRUE(find("2 calls done"));
  const ui::PaintedText* marker = find("M");
  ASSERT_TRUE(marker);
  // The small letter's strongest pixels are the modified colour's blue, not a grey.
  EXPECT_TRUE(region_where(reviewed, marker->rect, [](Pixel p) { return p[2] >= 150 && p[2] - p[0] >= 40; }));
  EXPECT_TRUE(find("Keep"));
  EXPECT_TRUE(find("Revert"));
  EXPECT_TRUE(find("2 to review"));
  const ui::PaintedText* preview = find("+ # Plan");
  ASSERT_TRUE(preview);
  EXPECT_TRUE(region_has(reviewed, preview->rect, theme.agent_added, 24));
  EXPECT_TRUE(near(at(reviewed, preview->rect.min.x - 4, preview->rect.centre().y), theme.field_bg, 3))
      << text_of(at(reviewed, preview->rect.min.x - 4, preview->rect.centre().y));
  EXPECT_TRUE(find("2 More Lines"));
  EXPECT_TRUE(find("The spinner turns twice as fast now."));
}

// Every row kind of the list, without a conversation behind it: tool
// calls in each state, a failed call's message, a note, an error, a queued
// message with its chips.
TEST_F(AgentPanelPictures, EveryRowKind) {
  chat = std::make_unique<ChatSession>(make_agent_host(game, game_commands()));
  auto entry = [&](EntryKind kind, std::string text) {
    ChatEntry e;
    e.kind = kind;
    e.text = std::move(text);
    chat->transcript.push_back(std::move(e));
  };
  auto tool = [&](std::string name, std::string_view input, ToolCallState state, std::string result = "") {
    ChatEntry e;
    e.kind = EntryKind::Tool;
    e.call.name = std::move(name);
    e.call.input = *json::parse(input);
    e.call.state = state;
    e.call.result = std::move(result);
    chat->transcript.push_back(std::move(e));
  };
  entry(EntryKind::User, "Tidy the scene");
  tool("set", R"({"id":3,"position":[0,2,0]})", ToolCallState::Running);
  tool("remove", R"({"id":4})", ToolCallState::Denied);
  tool("spawn", R"({"name":"Rock"})", ToolCallState::Dropped);
  tool("get", R"({"id":5})", ToolCallState::Queued);
  tool("play", R"({})", ToolCallState::Failed, "the game is not running; start it with play first");
  entry(EntryKind::Note, "Older messages summarized.");
  entry(EntryKind::Error, "the helper stopped");
  entry(EntryKind::User, "And the lights");
  chat->transcript.back().labels = {"sun.png", "Lamp"};
  chat->queued.push_back({1, chat->transcript.size() - 1, "And the lights"});
  chat->turn_running = true;
  const std::vector<uint8_t> p = draw();
  ASSERT_FALSE(p.empty());
  keep(p, "agent-panel-rows");
  const ui::PaintedText* failed = find("the game is not running; start it with play first");
  const ui::PaintedText* error = find("the helper stopped");
  const ui::PaintedText* denied = find("remove #4, denied");
  const ui::PaintedText* queued = find("Queued");
  const ui::PaintedText* writing = find("Writing");
  ASSERT_TRUE(failed && error && denied && queued && writing);
  const auto red = [](Pixel q) { return q[0] >= 150 && q[0] - q[1] >= 60; };
  EXPECT_TRUE(region_where(p, failed->rect, red));
  EXPECT_TRUE(region_where(p, error->rect, red));
  EXPECT_FALSE(region_where(p, denied->rect, red));
  EXPECT_TRUE(region_has(p, denied->rect, theme.faint, 24));
  EXPECT_FALSE(region_has(p, denied->rect, theme.text, 24));
  EXPECT_NEAR(queued->rect.max.x, 384, 1);
  EXPECT_LT(find("sun.png")->rect.min.x, find("Lamp")->rect.min.x);
  // The chips sit in the rows' surface fill at the right.
  EXPECT_TRUE(near(at(p, 381, find("Lamp")->rect.centre().y), theme.surface, 3))
      << text_of(at(p, 381, find("Lamp")->rect.centre().y));
}

}  // namespace
}  // namespace hv::play::testing
