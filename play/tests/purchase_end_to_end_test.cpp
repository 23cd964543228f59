// A purchase from end to end: a signed-in player's run on a real simulation
// thread against a stand-in platform on loopback; its script asks to buy,
// the world frame carries the prompt, the window's UI root draws the
// confirmation headless on the toolkit's own clock, the player's choice goes
// back as the window sends it, and the outcome reaches the platform and the
// script.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "engine/sim/debug_gate.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_start.h"
#include "json/text/reader.h"
#include "platform/threads/named.h"
#include "play/playtest/playtest_hooks.h"
#include "play/tests/cloud_fixture.h"
#include "play/tests/game_fixture.h"
#include "shell/app/frame_ui.h"
#include "shell/tests/purchase_dialog_driver.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;
using shell::PurchaseDecision;
using testing::FakeReply;
using testing::reply;
using testing::ScopedEnv;
using testing::SeenRequest;
using Decisions = std::vector<PurchaseDecision>;

const PurchaseDecision kBuy{PurchaseDecision::Kind::Buy, "sword"};
const PurchaseDecision kCancel{PurchaseDecision::Kind::Cancel, "sword"};

// Asks for the sword once the shop has loaded, and writes every outcome it
// hears into the UI state, where the world frame carries it.
constexpr std::string_view kShopScript = R"(
asked = false
heard = ""
function update(dt)
  if not asked and shop_items() ~= nil then
    asked = true
    prompt_purchase("sword")
  end
  for _, e in ipairs(purchase_events()) do
    heard = heard .. e.result .. ":" .. e.message .. ";"
    ui_set("shop.heard", heard)
  end
end
)";

class PurchaseEndToEnd : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    write("scripts/game.luau", kShopScript);
    server_.respond_with([this](const SeenRequest& r) { return platform_reply(r); });
    engine::SimStart start;
    start.app = app_;
    start.sim = std::make_shared<Channel<engine::SimMessage>>();
    start.tick_rate = 60;
    start.project_folder = project.string();
    start.saves_folder = (root_ / "saves").string();
    start.player_mode = true;
    start.join.kind = engine::JoinChoice::Kind::Default;
    start.mailbox = mailbox_;
    start.debug_gate = std::make_shared<engine::DebugGate>();
    start.hooks = make_play_command_hooks();
    sim_ = spawn_named("halvern-sim", [start = std::move(start)]() mutable { engine::sim_thread_main(std::move(start)); });
  }
  void TearDown() override {
    release_buy();
    app_->send(engine::app::Quit{});
    if (sim_.joinable()) sim_.join();
    server_.stop();
    ProjectTest::TearDown();
  }

  // The platform of a game named "game" whose shop sells a sword; each buy
  // takes the next scripted answer, held back while `hold_buy` is set.
  FakeReply platform_reply(const SeenRequest& r) {
    if (r.target == "/v1/games/game/saves") return reply(200, R"({"saves":[]})");
    if (r.target == "/v1/me") return reply(200, R"({"avatar":{"preset":"p","body":"b","accent":"a"}})");
    if (r.target == "/v1/me/davedi") return reply(200, R"({"spendable":500})");
    if (r.target == "/v1/games/game/items") {
      std::lock_guard lock(mutex_);
      return reply(200, R"({"items":[{"id":"sword","kind":"cosmetic","name":"Sword","price":)" +
                            std::to_string(price_) + R"(,"price_usd":"$0.99","creator_gets":70,"platform_gets":30,)"
                            R"("on_sale":true,"owned":false}]})");
    }
    if (r.method == "POST" && r.target == "/v1/items/sword/buy") {
      std::unique_lock lock(mutex_);
      released_.wait(lock, [&] { return !hold_buy_; });
      FakeReply answer = reply(200, "{}");
      if (!buy_answers_.empty()) {
        answer = std::move(buy_answers_.front().first);
        price_ = buy_answers_.front().second;
        buy_answers_.pop_front();
      }
      return answer;
    }
    return reply(404, R"({"error":"not_found","message":"no such route"})");
  }
  // The next buy's answer, and the price the shop lists from then on.
  void answer_next_buy(FakeReply answer, int64_t price_after) {
    std::lock_guard lock(mutex_);
    buy_answers_.emplace_back(std::move(answer), price_after);
  }
  void hold_buy() {
    std::lock_guard lock(mutex_);
    hold_buy_ = true;
  }
  void release_buy() {
    {
      std::lock_guard lock(mutex_);
      hold_buy_ = false;
    }
    released_.notify_all();
  }
  std::vector<SeenRequest> buys() {
    std::vector<SeenRequest> out;
    for (const SeenRequest& r : server_.requests())
      if (r.method == "POST" && r.target == "/v1/items/sword/buy") out.push_back(r);
    return out;
  }

  // Takes world frames as the window does until one satisfies `want`, for
  // at most ten seconds; the last one taken stays for the UI root.
  template <class Want>
  bool await_frame(Want want) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::unique_ptr<engine::RenderFrame> latest = mailbox_->take_latest()) {
        if (frame_) mailbox_->give_back(std::move(frame_));
        frame_ = std::move(latest);
        if (want(*frame_)) return true;
      }
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  const json::Value* prompt() const {
    return frame_ && frame_->game_ui->prompt.is_object() ? &frame_->game_ui->prompt : nullptr;
  }
  bool prompt_buying() const {
    const json::Value* buying = prompt() ? prompt()->find("buying") : nullptr;
    return buying && buying->as_bool();
  }
  // What the script heard, as the latest frame carries it.
  std::string heard() const {
    const json::Value* v = frame_ ? engine::json_get_path(frame_->game_ui->ui.values, "shop.heard") : nullptr;
    return v && v->is_string() ? std::string(v->as_string()) : "";
  }
  // The UI root is given the latest frame, as the window gives it.
  void show() {
    shell::take_purchase_and_chat(*frame_->game_ui, window_.in);
    window_.in.game_ui = frame_->game_ui;
  }
  // The window's messages of the passes so far go to the simulation.
  void send_messages() {
    for (engine::AppMessage& m : std::exchange(window_.messages, {})) app_->send(std::move(m));
  }

  testing::FakeHttpServer server_;
  ScopedEnv platform_{"HALVERN_PLAY_PLATFORM", server_.url() + "/"};
  ScopedEnv token_{"HALVERN_PLAY_TOKEN", "tok"};
  std::shared_ptr<Channel<engine::AppMessage>> app_ = std::make_shared<Channel<engine::AppMessage>>();
  std::shared_ptr<engine::FrameMailbox> mailbox_ = std::make_shared<engine::FrameMailbox>();
  std::thread sim_;
  std::unique_ptr<engine::RenderFrame> frame_;
  shell::test::PurchaseDialogDriver window_;

  std::mutex mutex_;
  std::condition_variable released_;
  bool hold_buy_ = false;
  int64_t price_ = 100;
  std::deque<std::pair<FakeReply, int64_t>> buy_answers_;
};

TEST_F(PurchaseEndToEnd, BuyArmsLateIsOffWhileBuyingAndTheScriptHearsBought) {
  hold_buy();
  // The prompt may show before the balance comes from the platform, which
  // then fills it in.
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) {
    const json::Value* balance = prompt() ? prompt()->find("balance") : nullptr;
    return balance && !balance->is_null();
  })) << heard();
  show();
  ASSERT_TRUE(window_.in.purchase);
  EXPECT_EQ(window_.in.purchase->name, "Sword");
  EXPECT_EQ(window_.in.purchase->price, 100u);
  EXPECT_EQ(window_.in.purchase->balance, 500);
  window_.pass();
  window_.pass();
  ASSERT_TRUE(window_.dialog() && window_.dialog()->Active);
  // First shown in the first pass: Buy does nothing 0.03 to 0.07 s later,
  // nor 0.48 to 0.52 s later, and buys 0.62 s later.
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{});
  window_.pass(0.4f);
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{});
  EXPECT_TRUE(window_.messages.empty());
  window_.pass(0.1f);
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{kBuy});
  send_messages();

  // The platform holds the purchase: the prompt is buying and the dialog
  // answers neither button nor Escape.
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) { return prompt_buying(); }));
  show();
  window_.pass(1.0f);
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{});
  EXPECT_EQ(window_.click(window_.cancel_at()), Decisions{});
  EXPECT_EQ(window_.escape(), Decisions{});
  EXPECT_TRUE(window_.messages.empty());

  release_buy();
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) { return !prompt() && !heard().empty(); }));
  EXPECT_EQ(heard(), "bought:;");
  const std::vector<SeenRequest> sent = buys();
  ASSERT_EQ(sent.size(), 1u);
  const json::Value body = *json::parse(sent[0].body);
  EXPECT_EQ(body.find("price")->number().u, 100u);
  EXPECT_TRUE(body.find("request_id")->as_string().starts_with("pp-")) << sent[0].body;
  // The closed prompt leaves the window.
  show();
  window_.pass();
  EXPECT_FALSE(window_.in.purchase);
  EXPECT_FALSE(window_.dialog()->Active);
}

TEST_F(PurchaseEndToEnd, EscapeCancelsOnce) {
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) { return prompt(); })) << heard();
  show();
  window_.pass();
  EXPECT_EQ(window_.escape(), Decisions{kCancel});
  // Until the simulation answers, the window still shows the prompt and a
  // second Escape sends a second cancel; the game takes one.
  EXPECT_EQ(window_.escape(), Decisions{kCancel});
  send_messages();
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) { return !prompt() && !heard().empty(); }));
  const uint64_t closed_at = frame_->tick;
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame& f) { return f.tick >= closed_at + 10; }));
  EXPECT_EQ(heard(), "cancelled:;");
  show();
  window_.pass();
  EXPECT_EQ(window_.escape(), Decisions{});
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_TRUE(buys().empty());
}

TEST_F(PurchaseEndToEnd, AChangedPriceArmsBuyAgain) {
  answer_next_buy(reply(409, R"({"error":"price_changed","message":"the price is now 120"})"), 120);
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) { return prompt(); })) << heard();
  show();
  window_.pass();
  window_.pass(0.7f);
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{kBuy});
  send_messages();

  // The refused purchase fetches the shop again; the prompt shows the new
  // price and the reason, and Buy waits 0.6 s again.
  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) {
    const json::Value* price = prompt() ? prompt()->find("price") : nullptr;
    return price && price->number().u == 120 && !prompt_buying();
  }));
  show();
  EXPECT_EQ(window_.in.purchase->error, "the price is now 120");
  window_.pass();
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{});
  window_.pass(0.3f);
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{});
  window_.pass(0.3f);
  EXPECT_EQ(window_.click(window_.buy_at()), Decisions{kBuy});
  send_messages();

  ASSERT_TRUE(await_frame([&](const engine::RenderFrame&) { return !prompt() && !heard().empty(); }));
  EXPECT_EQ(heard(), "bought:;");
  const std::vector<SeenRequest> sent = buys();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[0].body)->find("price")->number().u, 100u);
  EXPECT_EQ(json::parse(sent[1].body)->find("price")->number().u, 120u);
}

}  // namespace
}  // namespace hv::play
