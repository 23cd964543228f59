#pragma once
// The game's item containers and the item rules they follow, which come
// from the data table "items" (data/items.json): how many of an item fit in
// one slot and what one weighs. Scripts, the `inventory` command and saves
// act on the one inventory in the shared script state; every operation
// either completes or fails before it changes anything, and counts
// saturate instead of wrapping. A reload of the tables only removes the
// stacks of items that are gone.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/tables/table_file.h"
#include "json/value/value.h"

namespace hv::engine {

inline constexpr const char* kItemsTable = "items";
inline constexpr uint32_t kMaxSlots = 65536;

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
  std::vector<std::string> order;  // the row ids in the table's order
  std::vector<std::string> errors;
};

// Every row of the table is an item, also when a value of it is refused:
// a bad "stack" or "weight" leaves the item at one per slot and no weight.
ItemRules read_item_rules(const TableFile& items);

// One thing that happened to a container; `kind` is "added", "removed" or
// "full" and `count` is never 0. (The event log's own record of it is
// InventoryEvent.)
struct ContainerEvent {
  std::string container, item, kind;
  uint32_t count = 0;
  bool operator==(const ContainerEvent&) const = default;
};

namespace inventory_error {
struct NoItemsTable {};
struct UnknownItem {
  std::string item;
  std::vector<std::string> known;  // in the table's row order
};
struct Invalid {
  std::string message;
};
struct BadSave {
  std::string message;
};
}  // namespace inventory_error
using InventoryError = std::variant<inventory_error::NoItemsTable, inventory_error::UnknownItem,
                                    inventory_error::Invalid, inventory_error::BadSave>;
std::string inventory_error_text(const InventoryError& error);

template <class T>
using InventoryResult = std::expected<T, InventoryError>;

struct Inventory {
  std::map<std::string, Container> containers;  // by name
  // Absent without an items table: no operation that names an item works.
  std::optional<std::map<std::string, ItemDef>> item_defs;
  std::vector<std::string> item_order;  // the row ids in the table's order
  // Recorded during this tick; handed on as `events` once a tick, before
  // the scripts run.
  std::vector<ContainerEvent> new_events;
  std::vector<ContainerEvent> events;

  // New rules in force; every stack whose item they lack leaves its
  // container (the stacks after it move up). One text per stack removed.
  // Without `order` the rows count in id order.
  std::vector<std::string> replace_item_defs(std::map<std::string, ItemDef> items,
                                             std::vector<std::string> order = {});

  InventoryResult<ItemDef> item_info(std::string_view item) const;
  InventoryResult<uint32_t> count(std::string_view container, std::string_view item) const;
  InventoryResult<uint32_t> space(std::string_view container, std::string_view item) const;
  InventoryResult<uint32_t> add(std::string_view container, std::string_view item, uint32_t n);
  InventoryResult<uint32_t> remove(std::string_view container, std::string_view item, uint32_t n);
  InventoryResult<uint32_t> move_item(std::string_view from, std::string_view to, std::string_view item, uint32_t n);
  InventoryResult<void> set_limits(std::string_view container, std::optional<uint32_t> slots,
                                   std::optional<float> weight);
  void clear(std::string_view container);
  // Clears it, then forgets it and its limits; true when it existed.
  bool delete_container(std::string_view container);
  float weight(std::string_view container) const;
  void record_event(std::string_view container, std::string_view item, std::string_view kind, uint32_t count);

  // {container, slots, weight_limit, weight, used, items}; a container that
  // does not exist reads as an empty one without limits.
  json::Value container_json(std::string_view container) const;
  // container_json of every container, in name order.
  json::Value info_json() const;
  // Every container as a save keeps it: {items, slots, weight}.
  json::Value save_json() const;
  // The containers of a save's `inventories` object in place of the
  // current ones; a value that does not read changes nothing. Stacks of
  // items the item table lacks are left out, each given back as
  // "<container>: <item>".
  InventoryResult<std::vector<std::string>> restore(const json::Value& saved);
};

// [{container, item, kind, count}] in their order.
json::Value inventory_events_json(std::span<const ContainerEvent> events);

}  // namespace hv::engine
