// Lookups in a project's tables and the check of references between them.

#include "engine/tables/tables.h"

#include <gtest/gtest.h>

namespace hv::engine {
namespace {

// Builds small sets of tables from literal JSON and checks what can be asked of them: lookups by
// table and row name, a cursor that finds rows by field value, and check_table_refs, which follows
// references across tables. Parsing accepts a reference to something that does not exist, so the
// test data can hold broken ones until that check runs. This helper marks the test as failed on a
// parse error and carries on with an empty table.
TableFile table(std::string_view label, std::string_view text) {
  auto t = parse_table_file(label, text);
  EXPECT_TRUE(t) << t.error().text();
  return t ? std::move(*t) : TableFile{};
}

// Each test gets its own fresh fixture. Several names in the data lead nowhere on purpose: the row
// arrow, the row axe and the table npcs. The model bow_mesh is turned down later by a test's
// callback.
class TablesTest : public ::testing::Test {
 protected:
  TablesTest() {
    tables.insert("items", table("data/items.json", R"({
      "fields": {"name": "string", "weight": "number", "tags": {"type": "list", "of": "number", "default": []},
                 "ammo": {"type": "ref:items", "optional": true}, "model": {"type": "model", "optional": true}},
      "rows": {"sword": {"name": "Sword", "weight": 3, "tags": [1, 2]},
               "bow": {"name": "Bow", "weight": 1, "ammo": "arrow", "model": "bow_mesh"}}})"));
    // A table name may contain a slash. The row forge leaves out icon and so takes its default.
    tables.insert("npc/shops", table("data/npc/shops.json", R"({
      "fields": {"sells": {"type": "list", "of": "ref:items"}, "owner": {"type": "ref:npcs", "optional": true},
                 "icon": {"type": "image", "default": "icons/shop.png"}},
      "rows": {"forge": {"sells": ["sword", "bow", "axe"], "owner": "smith"}}})"));
  }
  Tables tables;
};

TEST_F(TablesTest, LooksTablesAndRowsUp) {
  EXPECT_EQ(tables.names(), (std::vector<std::string>{"items", "npc/shops"}));
  ASSERT_TRUE(tables.lookup("items"));
  // The result holds a pointer to the table, hence one dereference for the result and a second
  // through the arrow.
  EXPECT_EQ((*tables.lookup("items"))->label, "data/items.json");
  EXPECT_EQ(tables.rows("items")->front().id, "sword");
  EXPECT_EQ(tables.rows("items")->back().id, "bow");
  auto bow = tables.row("items", "bow");
  ASSERT_TRUE(bow);
  EXPECT_EQ((*bow)->at("name"), json::Value("Bow"));
  EXPECT_EQ(tables.rows("npc/shops")->size(), 1u);

  auto no_row = tables.row("items", "nope");
  ASSERT_FALSE(no_row);
  // Row names in the message follow file order, sword before bow.
  EXPECT_EQ(no_row.error().text(), "table \"items\" has no row \"nope\"; rows: sword, bow");
  // Table names are case-sensitive.
  auto no_table = tables.lookup("Items");
  ASSERT_FALSE(no_table);
  EXPECT_EQ(no_table.error().text(), "no table \"Items\"; tables: items, npc/shops");
  EXPECT_EQ(Tables{}.lookup("x").error().text(), "no table \"x\"; there are no tables");
  // Built directly, as none of the lookups in this test ask for a field.
  EXPECT_EQ(TableError::no_field("items", "colour", {"name", "weight"}).text(),
            "table \"items\" has no field \"colour\"; fields: name, weight");
}

TEST_F(TablesTest, ListsTwentyNamesAndCountsTheRest) {
  std::string rows;
  // Makes "r0": {}, "r1": {} and so on, with a comma before each entry except the first. Empty
  // rows are valid here because the table declares no fields.
  for (int i = 0; i < 25; ++i) rows += (i ? ", \"r" : "\"r") + std::to_string(i) + "\": {}";
  Tables many;
  many.insert("big", table("data/big.json", "{\"fields\": {}, \"rows\": {" + rows + "}}"));
  EXPECT_EQ(many.row("big", "x").error().text(),
            "table \"big\" has no row \"x\"; rows: r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, "
            "r15, r16, r17, r18, r19 and 5 more");
}

TEST_F(TablesTest, FindsRowsByFieldValue) {
  auto rows = *tables.rows("items");
  // Runs a cursor from row 0 to its end and collects the ids. The views are used after the cursor
  // is gone, so they have to refer to the ids held by the tables.
  auto ids = [&](std::string field, json::Value wanted) {
    std::vector<std::string_view> out;
    TableRows cursor{rows, 0, std::move(field), std::move(wanted)};
    while (auto id = cursor.next()) out.push_back(*id);
    return out;
  };
  EXPECT_EQ(ids("tags", json::Value(2)), (std::vector<std::string_view>{"sword"}));    // 2 finds 2.0 in a list
  EXPECT_EQ(ids("weight", json::Value(3)), (std::vector<std::string_view>{"sword"}));  // 3 equals 3.0
  EXPECT_EQ(ids("name", json::Value("Bow")), (std::vector<std::string_view>{"bow"}));
  // Strings must match exactly, including case.
  EXPECT_EQ(ids("name", json::Value("bow")), (std::vector<std::string_view>{}));
  EXPECT_EQ(ids("ammo", json::Value("arrow")), (std::vector<std::string_view>{"bow"}));
  // A list field is matched item by item, never as a whole: bow holds the default empty list and
  // is still not found.
  EXPECT_EQ(ids("tags", json::Value::array()), (std::vector<std::string_view>{}));
  // A field that no row has gives no rows, not an error.
  EXPECT_EQ(ids("missing", json::Value(1)), (std::vector<std::string_view>{}));
}

TEST_F(TablesTest, ChecksReferencesAndAssetNames) {
  // Records what the callback is asked, so the test can also see names that raise no error.
  std::vector<std::pair<AssetKind, std::string>> asked;
  // The text of a failure returned here becomes the end of the reported error, after the label,
  // row and field.
  AssetNameCheck check = [&](AssetKind kind, std::string_view name) -> Status {
    asked.emplace_back(kind, std::string(name));
    if (name == "bow_mesh") return fail("no model \"bow_mesh\"");
    return {};
  };
  std::vector<TableError> errors = check_table_refs(tables, check);
  std::vector<std::string> texts;
  for (const TableError& e : errors) texts.push_back(e.text());
  // Errors come table by table, then by row in file order, then by field in declared order: ammo
  // before model, sells before owner. In sells, sword and bow exist and axe is item 2, counted
  // from 0.
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "data/items.json: row \"bow\", field \"ammo\": ref to \"arrow\", which is not a row of table "
                "\"items\"; rows: sword, bow",
                "data/items.json: row \"bow\", field \"model\": no model \"bow_mesh\"",
                "data/npc/shops.json: row \"forge\", field \"sells\": item 2: ref to \"axe\", which is not a row "
                "of table \"items\"; rows: sword, bow",
                "data/npc/shops.json: row \"forge\", field \"owner\": ref to table \"npcs\", which does not "
                "exist; tables: items, npc/shops",
            }));
  // The image default is asked about for the row that took it.
  EXPECT_NE(
      std::find(asked.begin(), asked.end(), std::pair<AssetKind, std::string>{AssetKind::Image, "icons/shop.png"}),
      asked.end());
}

// Defaults are checked in every row that takes them, a missing table is
// reported for every row that names it, and nested lists name only the
// innermost item.
TEST(TableRefs, EveryOffendingValueGivesItsOwnError) {
  Tables tables;
  tables.insert("items", table("data/items.json", R"({"fields": {}, "rows": {"sword": {}}})"));
  // Rows a and c leave out drop and take the default gem, which items lacks. Row b names sword,
  // which exists, so only its nested list is at fault.
  tables.insert("loot", table("data/loot.json", R"({
    "fields": {"drop": {"type": "ref:items", "default": "gem"},
               "guard": {"type": "ref:guards", "optional": true},
               "sets": {"type": "list", "of": {"type": "list", "of": "ref:items"}, "default": []}},
    "rows": {"a": {"guard": "orc"},
             "b": {"drop": "sword", "sets": [["sword"], ["sword", "axe"]]},
             "c": {"guard": "elf"}}})"));
  std::vector<std::string> texts;
  // No callback is passed: none of these fields names an asset.
  for (const TableError& e : check_table_refs(tables, nullptr)) {
    EXPECT_EQ(e.kind, TableErrorKind::Ref);
    texts.push_back(e.text());
  }
  const std::string no_gem = "ref to \"gem\", which is not a row of table \"items\"; rows: sword";
  const std::string no_guards = "ref to table \"guards\", which does not exist; tables: items, loot";
  // Five errors in all: two each for a and c, one for b. The axe sits at item 1 of the inner list,
  // and the prefix "item 1: " appears once.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "data/loot.json: row \"a\", field \"drop\": " + no_gem,
                       "data/loot.json: row \"a\", field \"guard\": " + no_guards,
                       "data/loot.json: row \"b\", field \"sets\": item 1: ref to \"axe\", which is not a row "
                       "of table \"items\"; rows: sword",
                       "data/loot.json: row \"c\", field \"drop\": " + no_gem,
                       "data/loot.json: row \"c\", field \"guard\": " + no_guards,
                   }));
}

}  // namespace
}  // namespace hv::engine
