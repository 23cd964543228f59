#pragma once
// The game's item containers and the item rules they follow, which come
// from the data table "items" (data/items.json): how many of an item fit in
// one slot and what one weighs. Containers are changed by the inventory
// operations; a reload of the tables only removes the stacks of items that
// are gone.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/tables/table_file.h"

namespace hv::engine {

inline constexpr const char* kItemsTable = "items";

struct ItemDef {
  uint32_t stack = 1;  // items per slot, at least 1
  float weight = 0;    // of one item, at least 0
  bool operator==(const ItemDef&) const = default;
};

struct ItemStack {
  std::string item;
  uint32_t count = 0;
  bool operator==(const ItemStack&) const = default;
};

struct Container {
  std::optional<uint32_t> slots;  // no limit when absent
  std::optional<float> weight;    // no limit when absent
  std::vector<ItemStack> items;   // slot order
  bool operator==(const Container&) const = default;
};

// The item rules of one items table, and the texts of the rows it refused.
struct ItemRules {
  std::map<std::string, ItemDef> items;
  std::vector<std::string> errors;
};

// Every row of the table is an item, also when a value of it is refused:
// a bad "stack" or "weight" leaves the item at one per slot and no weight.
ItemRules read_item_rules(const TableFile& items);

struct Inventory {
  std::map<std::string, Container> containers;  // by name
  // Absent without an items table: no operation that names an item works.
  std::optional<std::map<std::string, ItemDef>> item_defs;

  // New rules in force; every stack whose item they lack leaves its
  // container (the stacks after it move up). One text per stack removed.
  std::vector<std::string> replace_item_defs(std::map<std::string, ItemDef> items);
};

}  // namespace hv::engine
