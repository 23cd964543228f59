/*
 * Tests a purchase prompt first as plain data, through the functions that turn a PurchasePrompt
 * into rows, a kind line, a Buy state and an armed state, then as a dialog run pass by pass.
 * sword() gives the starting prompt, which a test changes to set up its case. In the dialog tests
 * click() and escape() return the decisions they caused, while run.decisions keeps those of the
 * whole run.
 */
#include <gtest/gtest.h>

#include "shell/tests/purchase_dialog_driver.h"
#include "ui/widgets/buttons.h"

namespace hv::shell {
namespace {

// A nullopt balance stands for one still loading. The shares of 70 and 30 add up to the price of
// 100.
PurchasePrompt sword(std::optional<int64_t> balance = 500) {
  PurchasePrompt p;
  p.balance = balance;
  p.id = "sword";
  p.name = "Sword";
  p.kind = "cosmetic";
  p.price_usd = "$0.99";
  p.price = 100;
  p.creator_gets = 70;
  p.platform_gets = 30;
  return p;
}

// A label without a row gives "(absent)", which tells a missing row from an empty value.
std::string row(const PurchasePrompt& p, std::string_view label) {
  for (const PurchaseRow& r : purchase_rows(p))
    if (r.label == label) return r.value;
  return "(absent)";
}

TEST(PurchaseRows, BalanceRules) {
  EXPECT_EQ(row(sword(), "Price"), "100 Davedi ($0.99)");
  EXPECT_EQ(row(sword(), "Creator Gets"), "70 Davedi");
  EXPECT_EQ(row(sword(), "Platform Gets"), "30 Davedi");
  // Buying down to exactly 0 is allowed; one short, 99 - 100 = -1, disables Buy.
  EXPECT_EQ(row(sword(100), "After"), "0");
  EXPECT_TRUE(buy_enabled(sword(100), true));
  EXPECT_EQ(row(sword(99), "After"), "-1");
  EXPECT_FALSE(buy_enabled(sword(99), true));
  EXPECT_EQ(row(sword(-5), "After"), "-105");
  EXPECT_EQ(row(sword(std::nullopt), "Your Davedi"), "Loading");
  EXPECT_EQ(row(sword(std::nullopt), "After"), "(absent)");
  // An unknown balance does not hold Buy back, though the After row is left out.
  EXPECT_TRUE(buy_enabled(sword(std::nullopt), true));
  // The shortfall, 2^63 + 2^64 - 1, does not fit in 64 bits, so the row stops at minus UINT64_MAX.
  PurchasePrompt huge = sword(INT64_MIN);
  huge.price = UINT64_MAX;
  EXPECT_EQ(row(huge, "After"), "-18446744073709551615");
  // One below INT64_MIN must still print exactly, which a signed 64-bit subtraction could not do.
  huge.price = 1;
  EXPECT_EQ(row(huge, "After"), "-9223372036854775809");
  PurchasePrompt buying = sword();
  buying.buying = true;
  EXPECT_FALSE(buy_enabled(buying, true));
  EXPECT_FALSE(buy_enabled(sword(), false));
}

TEST(PurchaseRows, KindLine) {
  PurchasePrompt p = sword();
  EXPECT_EQ(purchase_kind_line(p), "Cosmetic");
  // The match is case-sensitive, and a kind other than "cosmetic" reads as a pass.
  p.kind = "Cosmetic";
  EXPECT_EQ(purchase_kind_line(p), "Pass");
  p.kind = "pass";
  EXPECT_EQ(purchase_kind_line(p), "Pass");
}

TEST(PurchaseArming, SixTenthsOfASecondForEachNewIdOrPrice) {
  PurchaseSeen seen;
  const PurchasePrompt p = sword();
  EXPECT_FALSE(arm_purchase(p, seen, 2.0));
  EXPECT_FALSE(arm_purchase(p, seen, 2.59));
  EXPECT_TRUE(arm_purchase(p, seen, 2.6));
  PurchasePrompt dearer = p;
  dearer.price = 200;
  // A new price under the same id restarts the wait, from 3.0 to 3.6. `seen` carries this between
  // calls, so one object has to serve the whole sequence.
  EXPECT_FALSE(arm_purchase(dearer, seen, 3.0));
  EXPECT_TRUE(arm_purchase(dearer, seen, 3.6));
  PurchasePrompt other = dearer;
  other.id = "shield";
  EXPECT_FALSE(arm_purchase(other, seen, 12.0));
  // The same prompt shown again later is armed at once.
  EXPECT_TRUE(arm_purchase(other, seen, 30.0));
}

TEST(PurchasePrompt, ReadsTheGamesPrompt) {
  json::Value v = json::Value::object();
  v.set("balance", json::Value(int64_t(-3)));
  v.set("id", json::Value("sword"));
  v.set("name", json::Value("Sword"));
  v.set("kind", json::Value("cosmetic"));
  v.set("price_usd", json::Value("$1"));
  v.set("error", json::Value("Not enough Davedi"));
  v.set("price", json::Value(uint64_t(100)));
  v.set("creator_gets", json::Value(uint64_t(70)));
  v.set("platform_gets", json::Value(uint64_t(30)));
  v.set("buying", json::Value(true));
  const auto p = purchase_prompt_from_json(v);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->balance, -3);
  EXPECT_EQ(p->error, "Not enough Davedi");
  EXPECT_EQ(p->price, 100u);
  EXPECT_TRUE(p->buying);
  // Null balance and error read as absent and the prompt still parses; a null in place of the
  // whole object gives no prompt.
  v.set("balance", json::Value());
  v.set("error", json::Value());
  EXPECT_FALSE(purchase_prompt_from_json(v)->balance);
  EXPECT_FALSE(purchase_prompt_from_json(v)->error);
  EXPECT_FALSE(purchase_prompt_from_json(json::Value()));
}

// The dialog in passes of the window's UI, with a button of the game's
// screens under the backdrop.
struct DialogRun : test::PurchaseDialogDriver {
  int game_clicks = 0;

  DialogRun() {
    in.purchase = sword();
    // The lambda holds `this`, so a DialogRun must stay where it was constructed.
    beneath = [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1280, 720});
      ImGui::Begin("game", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (ui::text_button({.label = "Jump"}).clicked) ++game_clicks;
      ImGui::End();
    };
  }
};

using Decisions = std::vector<PurchaseDecision>;
const PurchaseDecision kBuySword{PurchaseDecision::Kind::Buy, "sword"};
const PurchaseDecision kCancelSword{PurchaseDecision::Kind::Cancel, "sword"};

TEST(PurchaseDialog, BuyArmsAfterSixTenthsEvenWithoutInput) {
  DialogRun run;
  run.pass();
  run.pass();
  EXPECT_EQ(run.click(run.buy_at()), Decisions{});
  // Time passes with the pointer resting on Buy.
  run.pass(0.6f);
  EXPECT_EQ(run.click(run.buy_at()), Decisions{kBuySword});
}

TEST(PurchaseDialog, CancelAndEscape) {
  DialogRun run;
  run.pass();
  run.pass();
  EXPECT_EQ(run.click(run.cancel_at()), Decisions{kCancelSword});
  EXPECT_EQ(run.escape(), Decisions{kCancelSword});
  // Held down, Escape is one press.
  run.ui.key(ImGuiKey_Escape, true);
  run.pass();
  run.pass();
  run.pass();
  run.ui.key(ImGuiKey_Escape, false);
  // One from the Cancel click, one from escape() and one from the held key; a decision in each
  // held pass would make five.
  EXPECT_EQ(run.decisions.size(), 3u);
}

TEST(PurchaseDialog, WhileBuyingNothingDecides) {
  DialogRun run;
  run.in.purchase->buying = true;
  // A full second outlasts the 0.6 s arming wait, so only `buying` can be what stops the Buy
  // click.
  run.pass(1.0f);
  run.pass();
  EXPECT_EQ(run.click(run.buy_at()), Decisions{});
  EXPECT_EQ(run.click(run.cancel_at()), Decisions{});
  EXPECT_EQ(run.escape(), Decisions{});
  EXPECT_TRUE(run.messages.empty());
}

TEST(PurchaseDialog, TheBackdropLetsNothingThrough) {
  DialogRun run;
  // Without a prompt the click must reach Jump, which proves the spot is right before the same
  // click is expected to be blocked.
  run.in.purchase.reset();
  run.pass();
  run.click({40, 30});
  EXPECT_EQ(run.game_clicks, 1);
  run.in.purchase = sword();
  run.pass();
  run.click({40, 30});
  EXPECT_EQ(run.game_clicks, 1);
  EXPECT_TRUE(ui::test::drew_colour(IM_COL32(0, 0, 0, 140)));
}

}  // namespace
}  // namespace hv::shell
