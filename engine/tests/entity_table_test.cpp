/*
 * Exercises EntityTable's numbering, storage and lookups, first in small fixed cases, then in
 * 20000 random steps mirrored in a std::map. Ids come from a counter, while ids, names and records
 * lie in dense arrays that share one position per entity. Removal fills the gap with the last
 * entity, so a position may change with it, and the id is the handle that lasts. Moving the table
 * out and back has to carry the counter along with the entities.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "engine/world/entity_table.h"

namespace hv::engine {
namespace {

// The tag marks a record, so a test can tell which one a lookup returned.
EntityRecord tagged(uint32_t tag) {
  EntityRecord r;
  r.tag = tag;
  return r;
}

TEST(EntityTable, IdsStartAtOneAndAreNeverReused) {
  EntityTable t;
  EXPECT_EQ(t.last_id(), 0u);
  EXPECT_EQ(t.insert("a", {}), 1u);
  EXPECT_EQ(t.insert("b", {}), 2u);
  // Removing the newest id is where reuse would show: the next insert must give 3, not 2 again.
  // Emptying the table does not restart the count either.
  ASSERT_TRUE(t.swap_remove(2));
  EXPECT_EQ(t.insert("c", {}), 3u);
  ASSERT_TRUE(t.swap_remove(3));
  ASSERT_TRUE(t.swap_remove(1));
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.insert("d", {}), 4u);
}

TEST(EntityTable, AWorldPutBackTakesItsIdsAgain) {
  EntityTable t;
  for (const char* name : {"a", "b", "c"}) t.insert(name, {});
  // Clearing drops the entities but leaves the count at 3, which is why "x" gets 4 after "b" has
  // taken the given 2.
  t.clear();
  t.give_next_id(2);
  EXPECT_EQ(t.insert("b", {}), 2u);
  EXPECT_EQ(t.insert("x", {}), 4u) << "one insert takes the given id; the count goes on from the highest";
  t.give_next_id(4);
  EXPECT_EQ(t.insert("y", {}), 5u) << "an id in use is never given twice";
  t.give_next_id(9);
  EXPECT_EQ(t.insert("z", {}), 9u);
  EXPECT_EQ(t.insert("w", {}), 10u);
  // Id 3 is free at this point, so without the 0 that follows the next insert would take it.
  t.give_next_id(3);
  t.give_next_id(0);
  EXPECT_EQ(t.insert("v", {}), 11u) << "0 takes the given id back";
}

TEST(EntityTable, SwapRemoveMovesTheLastEntityIntoTheGap) {
  EntityTable t;
  const EntityId a = t.insert("a", tagged(1));
  const EntityId b = t.insert("b", tagged(2));
  const EntityId c = t.insert("c", tagged(3));

  // Removing the first of three brings c from position 2 to 0, while b stays at 1. The three
  // arrays and the lookup from id to position must all follow the move.
  auto removed = t.swap_remove(a);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->tag, 1u);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.ids()[0], c);
  EXPECT_EQ(t.names()[0], "c");
  EXPECT_EQ(t.records()[0].tag, 3u);
  EXPECT_EQ(t.position(c), 0u);
  ASSERT_NE(t.get(c), nullptr);
  EXPECT_EQ(t.get(c)->tag, 3u);
  EXPECT_EQ(t.name(c), "c");
  EXPECT_EQ(t.get(b)->tag, 2u);

  // Removing the last by position moves nothing.
  ASSERT_TRUE(t.swap_remove(b));
  EXPECT_EQ(t.ids()[0], c);
  EXPECT_EQ(t.name(c), "c");
}

TEST(EntityTable, UnknownIdsYieldNothingAndChangeNothing) {
  EntityTable t;
  const EntityId a = t.insert("a", tagged(7));
  ASSERT_TRUE(t.swap_remove(a));
  EXPECT_FALSE(t.swap_remove(a));
  EXPECT_FALSE(t.swap_remove(0));
  EXPECT_FALSE(t.swap_remove(99));
  EXPECT_EQ(t.get(a), nullptr);
  EXPECT_EQ(t.get_mut(a), nullptr);
  // An unknown id gives the same empty text as an entity without a name, so the name alone cannot
  // show whether an id exists.
  EXPECT_EQ(t.name(a), "");
  EXPECT_EQ(t.get(0), nullptr);
  EXPECT_EQ(t.size(), 0u);
}

TEST(EntityTable, NamesMayRepeatAndLookupTakesTheFirstByPosition) {
  EntityTable t;
  const EntityId a = t.insert("guard", {});
  const EntityId b = t.insert("guard", {});
  const EntityId e = t.insert("", {});
  EXPECT_NE(a, b);
  EXPECT_EQ(t.first_named("guard"), a);
  EXPECT_EQ(t.first_named(""), e);
  EXPECT_FALSE(t.first_named("Guard"));
  // After the first guard leaves, the empty-named entity takes its place
  // and the second guard is found.
  t.swap_remove(a);
  EXPECT_EQ(t.first_named("guard"), b);
  EXPECT_EQ(t.name(e), "");
}

TEST(EntityTable, GetMutChangesTheStoredRecord) {
  EntityTable t;
  const EntityId a = t.insert("a", {});
  t.get_mut(a)->position = {1, 2, 3};
  EXPECT_EQ(t.get(a)->position, (Vec3{1, 2, 3}));
}

// Random inserts and removals against a plain map: every id, name and
// record must stay reachable and the arrays dense, whatever the order.
TEST(EntityTable, StaysConsistentUnderRandomChurn) {
  EntityTable t;
  std::map<EntityId, std::pair<std::string, uint32_t>> model;
  // With a fixed seed this generator gives the same numbers everywhere, so a failure can be
  // repeated.
  std::mt19937_64 rng(1234);
  uint32_t next_tag = 0;
  for (int step = 0; step < 20000; ++step) {
    // About two steps in three insert, so the table keeps growing while removals strike at random
    // places.
    const bool insert = model.empty() || rng() % 3 != 0;
    if (insert) {
      // Only 50 names are in use, so many entities share one.
      const std::string name = "e" + std::to_string(rng() % 50);
      const EntityId id = t.insert(name, tagged(next_tag));
      ASSERT_EQ(id, t.last_id());
      // The tag goes up only after the table and the model have both taken it, so they hold the
      // same value.
      model[id] = {name, next_tag++};
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      auto removed = t.swap_remove(it->first);
      ASSERT_TRUE(removed);
      ASSERT_EQ(removed->tag, it->second.second);
      model.erase(it);
    }
    // The full comparison walks every entity, so it runs on every 997th step and once more at the
    // end.
    if (step % 997 == 0 || step == 19999) {
      ASSERT_EQ(t.size(), model.size());
      ASSERT_EQ(t.ids().size(), model.size());
      ASSERT_EQ(t.names().size(), model.size());
      for (size_t i = 0; i < t.size(); ++i) ASSERT_EQ(t.position(t.ids()[i]), i);
      for (const auto& [id, entry] : model) {
        ASSERT_NE(t.get(id), nullptr) << id;
        ASSERT_EQ(t.get(id)->tag, entry.second);
        ASSERT_EQ(t.name(id), entry.first);
      }
    }
  }
}

}  // namespace
}  // namespace hv::engine

namespace hv::engine {
namespace {

// Scripts borrow the table by moving it out; it comes back unchanged and
// the engine keeps using the empty one it was left with meanwhile.
TEST(EntityTable, LendingMovesTheWholeTable) {
  EntityTable t;
  const EntityId a = t.insert("a", {});
  EntityTable lent = std::exchange(t, EntityTable{});
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.get(a), nullptr);
  EXPECT_EQ(lent.insert("b", {}), 2u);
  EntityTable moved_from = std::move(lent);
  // The lookup by id has to be emptied by the move as well; an entry left behind would point into
  // arrays that are gone.
  EXPECT_EQ(lent.position(a), std::nullopt);
  t = std::move(moved_from);
  EXPECT_EQ(t.name(a), "a");
  // Id 2 went to "b" while the table was lent, so 3 shows that the count came back with it.
  EXPECT_EQ(t.insert("c", {}), 3u);
}

}  // namespace
}  // namespace hv::engine
