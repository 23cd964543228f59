// The inventory's operations: stacking, slot and weight limits, removing
// from the last slot, moves with their "full" events, clear and delete,
// saturating counts, every error text, and the JSON and save forms.

#include <gtest/gtest.h>

#include "engine/quests/inventory.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

Inventory with_items(std::map<std::string, ItemDef> items, std::vector<std::string> order = {}) {
  Inventory inv;
  inv.replace_item_defs(std::move(items), std::move(order));
  return inv;
}

Inventory stock() { return with_items({{"arrow", {4, 0}}, {"rock", {1, 2.5f}}, {"coin", {4294967295u, 0}}}); }

std::vector<ItemStack> stacks(const Inventory& inv, const std::string& c) { return inv.containers.at(c).items; }
std::vector<ContainerEvent> take(Inventory& inv) { return std::exchange(inv.new_events, {}); }

TEST(Inventory, StacksFillThenNewSlots) {
  Inventory inv = stock();
  EXPECT_EQ(inv.add("bag", "arrow", 10), 10u);
  EXPECT_EQ(stacks(inv, "bag"), (std::vector<ItemStack>{{"arrow", 4}, {"arrow", 4}, {"arrow", 2}}));
  EXPECT_EQ(inv.add("bag", "arrow", 3), 3u);
  EXPECT_EQ(stacks(inv, "bag"), (std::vector<ItemStack>{{"arrow", 4}, {"arrow", 4}, {"arrow", 4}, {"arrow", 1}}));
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{{"bag", "arrow", "added", 10}, {"bag", "arrow", "added", 3}}));
  // Adding nothing makes the container and records nothing.
  EXPECT_EQ(inv.add("empty", "arrow", 0), 0u);
  EXPECT_TRUE(inv.containers.contains("empty"));
  EXPECT_TRUE(take(inv).empty());
}

TEST(Inventory, SlotAndWeightLimits) {
  Inventory inv = stock();
  ASSERT_TRUE(inv.set_limits("quiver", 2u, std::nullopt));
  EXPECT_EQ(inv.add("quiver", "arrow", 10), 8u);
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{{"quiver", "arrow", "added", 8}, {"quiver", "arrow", "full", 2}}));

  ASSERT_TRUE(inv.set_limits("sack", std::nullopt, 10.0f));
  EXPECT_EQ(inv.space("sack", "rock"), 4u);  // 10 / 2.5 exactly
  EXPECT_EQ(inv.add("sack", "rock", 9), 4u);
  EXPECT_EQ(inv.weight("sack"), 10.0f);
  EXPECT_EQ(inv.space("sack", "rock"), 0u);
  // Weightless items ignore the weight limit.
  EXPECT_EQ(inv.space("sack", "arrow"), (65536u - 4u) * 4u);
  // A container that does not exist has room for 65536 stacks.
  EXPECT_EQ(inv.space("nowhere", "arrow"), 4u * 65536u);
  EXPECT_EQ(inv.space("nowhere", "coin"), 4294967295u);
  EXPECT_FALSE(inv.containers.contains("nowhere"));
}

TEST(Inventory, RemoveTakesFromTheLastSlot) {
  Inventory inv = stock();
  ASSERT_TRUE(inv.add("bag", "arrow", 10));
  ASSERT_TRUE(inv.add("bag", "rock", 1));
  take(inv);
  EXPECT_EQ(inv.remove("bag", "arrow", 5), 5u);
  EXPECT_EQ(stacks(inv, "bag"), (std::vector<ItemStack>{{"arrow", 4}, {"arrow", 1}, {"rock", 1}}));
  EXPECT_EQ(inv.remove("bag", "arrow", 100), 5u);
  EXPECT_EQ(stacks(inv, "bag"), (std::vector<ItemStack>{{"rock", 1}}));
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{{"bag", "arrow", "removed", 5}, {"bag", "arrow", "removed", 5}}));
  EXPECT_EQ(inv.remove("nowhere", "arrow", 1), 0u);
  EXPECT_TRUE(take(inv).empty());
}

TEST(Inventory, MoveRecordsWhatTheTargetRefused) {
  Inventory inv = stock();
  ASSERT_TRUE(inv.add("a", "arrow", 6));
  ASSERT_TRUE(inv.set_limits("b", 1u, std::nullopt));
  take(inv);
  EXPECT_EQ(inv.move_item("a", "a", "arrow", 3), 0u);
  EXPECT_TRUE(take(inv).empty());
  // Asks for 9, the source has 6, the target takes 4.
  EXPECT_EQ(inv.move_item("a", "b", "arrow", 9), 4u);
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{
                           {"a", "arrow", "removed", 4}, {"b", "arrow", "added", 4}, {"b", "arrow", "full", 2}}));
  EXPECT_EQ(inv.count("a", "arrow"), 2u);
  // A known item makes the target even when nothing moves.
  EXPECT_EQ(inv.move_item("nowhere", "new", "arrow", 1), 0u);
  EXPECT_TRUE(inv.containers.contains("new"));
}

TEST(Inventory, ClearAndDeleteRecordOneEventPerItemInItemOrder) {
  Inventory inv = with_items({{"a", {10, 0}}, {"b", {1, 0}}});
  inv.containers["box"] = {3u, 5.0f, {{"b", 1}, {"a", 2}, {"b", 1}}};
  inv.clear("box");
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{{"box", "a", "removed", 2}, {"box", "b", "removed", 2}}));
  EXPECT_EQ(inv.containers.at("box").slots, 3u);  // limits stay
  inv.containers["box"].items = {{"b", 4}};
  EXPECT_TRUE(inv.delete_container("box"));
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{{"box", "b", "removed", 4}}));
  EXPECT_FALSE(inv.containers.contains("box"));
  EXPECT_FALSE(inv.delete_container("box"));
  inv.clear("box");
  EXPECT_FALSE(inv.containers.contains("box"));
}

TEST(Inventory, CountsSaturate) {
  Inventory inv = stock();
  inv.containers["vault"] = {std::nullopt, std::nullopt, {{"coin", 4294967295u}, {"coin", 4294967295u}}};
  EXPECT_EQ(inv.count("vault", "coin"), 4294967295u);
  inv.clear("vault");
  EXPECT_EQ(take(inv), (std::vector<ContainerEvent>{{"vault", "coin", "removed", 4294967295u}}));
}

TEST(Inventory, ErrorTextsAndNothingChanged) {
  Inventory none;
  std::vector<std::string> many;
  std::map<std::string, ItemDef> rows;
  for (int i = 25; i >= 1; --i) {
    many.push_back("i" + std::to_string(i));
    rows[many.back()] = ItemDef{};
  }
  Inventory big = with_items(rows, many);
  Inventory inv = stock();
  const std::string no_table = "no items table: add data/items.json with one row per item";
  struct Case {
    InventoryResult<uint32_t> result;
    std::string text;
  };
  const Case cases[] = {
      {none.add("bag", "arrow", 1), no_table},
      {none.count("bag", "arrow"), no_table},
      {none.space("bag", "arrow"), no_table},
      {none.remove("bag", "arrow", 1), no_table},
      {none.move_item("a", "b", "arrow", 1), no_table},
      // Row order, not id order, and the first 20 only.
      {big.add("bag", "sword", 1),
       "no item sword in data/items.json; items: i25, i24, i23, i22, i21, i20, i19, i18, i17, i16, i15, i14, i13, "
       "i12, i11, i10, i9, i8, i7, i6 and 5 more"},
      {with_items({}).count("bag", "x"), "no item x in data/items.json; there are no items"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result) << c.text;
    EXPECT_EQ(inventory_error_text(c.result.error()), c.text);
  }
  EXPECT_TRUE(none.containers.empty());
  EXPECT_TRUE(big.containers.empty());
  // What still works without a table.
  EXPECT_EQ(none.weight("bag"), 0.0f);
  EXPECT_EQ(json::to_text(none.info_json()), "[]");

  struct Limit {
    std::optional<uint32_t> slots;
    std::optional<float> weight;
    const char* text;
  };
  const Limit limits[] = {
      {70000u, std::nullopt, "slots is 70000; it must be 1 to 65536"},
      {0u, 1.0f, "slots is 0; it must be 1 to 65536"},
      {std::nullopt, 0.0f, "weight limit is 0; it must be above 0"},
      {std::nullopt, std::numeric_limits<float>::infinity(), "weight limit is inf; it must be above 0"},
      {std::nullopt, std::numeric_limits<float>::quiet_NaN(), "weight limit is NaN; it must be above 0"},
  };
  for (const Limit& l : limits) {
    auto r = inv.set_limits("bag", l.slots, l.weight);
    ASSERT_FALSE(r) << l.text;
    EXPECT_EQ(inventory_error_text(r.error()), l.text);
  }
  EXPECT_FALSE(inv.containers.contains("bag"));
}

TEST(Inventory, ContainerJsonAndSaveForm) {
  Inventory inv = stock();
  ASSERT_TRUE(inv.add("bag", "rock", 2));
  ASSERT_TRUE(inv.add("bag", "arrow", 5));
  ASSERT_TRUE(inv.set_limits("bag", 3u, 20.0f));
  EXPECT_EQ(json::to_text(inv.container_json("bag")),
            R"({"container":"bag","items":[{"count":1,"item":"rock"},{"count":1,"item":"rock"},{"count":4,"item":"arrow"},{"count":1,"item":"arrow"}],)"
            R"("slots":3,"used":4,"weight":5.0,"weight_limit":20.0})");
  EXPECT_EQ(json::to_text(inv.container_json("nowhere")),
            R"({"container":"nowhere","items":[],"slots":null,"used":0,"weight":0.0,"weight_limit":null})");
  EXPECT_EQ(inv.info_json().size(), 1u);

  Inventory back = stock();
  ASSERT_TRUE(back.restore(inv.save_json()));
  EXPECT_EQ(back.containers, inv.containers);

  struct Case {
    const char* saved;
    const char* text;
  };
  const Case cases[] = {
      {R"({"b": {"items": [{"item": "rock", "count": 1, "extra": 1}]}})",
       "saved inventories: \"b\": unknown field `extra`, expected `item` or `count`"},
      {R"({"b": {"items": [{"item": "rock"}]}})", "saved inventories: \"b\": missing field `count`"},
      {R"({"b": {"items": [["rock", 4294967296]]}})", "saved inventories: \"b\": invalid value: integer `4294967296`, expected u32"},
      {R"({"b": {"items": [["rock", 0]]}})", "saved inventories: \"b\": \"rock\" has a count of 0"},
      {R"({"b": {"items": [], "slots": 0}})", "saved inventories: \"b\": slots is 0; it must be 1 to 65536"},
      {R"({"b": {"items": [], "slots": 65537}})", "saved inventories: \"b\": slots is 65537; it must be 1 to 65536"},
      {R"({"b": {"items": [], "weight": -2.5}})", "saved inventories: \"b\": weight limit is -2.5; it must be above 0"},
      {R"({"a": {"items": [["gem", 1]]}, "b": {"items": [["rock", 0]]}})", "saved inventories: \"b\": \"rock\" has a count of 0"},
  };
  for (const Case& c : cases) {
    auto saved = json::parse(c.saved);
    ASSERT_TRUE(saved);
    auto r = back.restore(*saved);
    ASSERT_FALSE(r) << c.saved;
    EXPECT_EQ(inventory_error_text(r.error()), c.text);
    EXPECT_EQ(back.containers, inv.containers);
  }
  auto pairs = json::parse(R"({"b": {"items": [["rock", 2]], "slots": null, "weight": null}})");
  ASSERT_TRUE(back.restore(*pairs));
  EXPECT_EQ(back.containers.at("b"), (Container{std::nullopt, std::nullopt, {{"rock", 2}}}));

  // Stacks of items the table no longer has are left out and named.
  auto gone = json::parse(R"({"b": {"items": [["gem", 1], ["rock", 2], ["gem", 3]]}})");
  auto dropped = back.restore(*gone);
  ASSERT_TRUE(dropped);
  EXPECT_EQ(*dropped, (std::vector<std::string>{"b: gem", "b: gem"}));
  EXPECT_EQ(back.containers.at("b").items, (std::vector<ItemStack>{{"rock", 2}}));
}

}  // namespace
}  // namespace hv::engine
