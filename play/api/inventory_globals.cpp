// The inventory globals (inventory_add … inventory_events): the call
// frame's side of the inventory in the shared script state. Each reads its
// arguments, checks a count's range before the inventory is touched,
// borrows the state only for the operation, and raises a failure as its
// own name, ": " and the inventory's text.

#include <cmath>
#include <limits>

#include "engine/quests/inventory.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"

namespace hv::play::api {
namespace {

// The inventory counts in uint32_t. This top value, 4294967295, is held as int64_t so that a
// script's integer can be compared with it before it is narrowed.
constexpr int64_t kMostCount = std::numeric_limits<uint32_t>::max();

// Fallible inventory results go through here, so the failure text has one form. The result is
// taken by value, which lets the answer be moved out.
template <class T>
VmResult<T> inventory_answer(std::string_view global, engine::InventoryResult<T> r) {
  if (!r) return luau::vm_fail(std::string(global) + ": " + engine::inventory_error_text(r.error()));
  // A void result holds nothing to move, so it needs its own branch; if constexpr keeps the other
  // one from being compiled for it.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// The range test must come before the cast: 4294967296 would wrap to 0 and -1 to 4294967295. Here
// both raise an error, and 0 is accepted.
VmResult<uint32_t> count_arg(const Call& c, int i, std::string_view global) {
  auto n = read_integer(c, i);
  if (!n) return std::unexpected(n.error());
  if (*n < 0 || *n > kMostCount)
    return luau::vm_fail(std::string(global) + ": count is " + std::to_string(*n) + "; it must be 0 or more");
  return uint32_t(*n);
}

// The globals that put in or take out: (container, item, count) -> int.
template <engine::InventoryResult<uint32_t> (engine::Inventory::*Op)(std::string_view, std::string_view, uint32_t)>
VmResult<int> g_put_or_take(Call& c, std::string_view global) {
  // Arguments are read from left to right and the first bad one raises, so the inventory is
  // untouched unless all three are good.
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  auto item = arg_text(c, 2);
  if (!item) return std::unexpected(item.error());
  auto count = count_arg(c, 3, global);
  if (!count) return std::unexpected(count.error());
  // The object write() returns is a temporary, so the borrow lasts until the end of this statement
  // and is over before the answer is pushed. Op is chosen at compile time.
  auto done = inventory_answer(global, (script_state(c.vm()).write()->inventory.*Op)(*container, *item, *count));
  if (!done) return std::unexpected(done.error());
  return push_number(c, *done);
}

// The string must match the global's row in add_inventory_globals, since it opens the error text.
VmResult<int> g_inventory_add(Call& c) { return g_put_or_take<&engine::Inventory::add>(c, "inventory_add"); }
VmResult<int> g_inventory_remove(Call& c) { return g_put_or_take<&engine::Inventory::remove>(c, "inventory_remove"); }

// The readers of one item in one container: (container, item) -> int.
template <engine::InventoryResult<uint32_t> (engine::Inventory::*Op)(std::string_view, std::string_view) const>
VmResult<int> g_item_reading(Call& c, std::string_view global) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  auto item = arg_text(c, 2);
  if (!item) return std::unexpected(item.error());
  // Op is a const member, so a read borrow is enough.
  auto n = inventory_answer(global, (script_state(c.vm()).read()->inventory.*Op)(*container, *item));
  if (!n) return std::unexpected(n.error());
  return push_number(c, *n);
}

VmResult<int> g_inventory_count(Call& c) { return g_item_reading<&engine::Inventory::count>(c, "inventory_count"); }
VmResult<int> g_inventory_space(Call& c) { return g_item_reading<&engine::Inventory::space>(c, "inventory_space"); }

VmResult<int> g_inventory_has(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  auto item = arg_text(c, 2);
  if (!item) return std::unexpected(item.error());
  // Read as a plain integer, not through count_arg, so a negative or very large amount is a valid
  // question.
  auto wanted = read_integer(c, 3);
  if (!wanted) return std::unexpected(wanted.error());
  auto held = inventory_answer("inventory_has", script_state(c.vm()).read()->inventory.count(*container, *item));
  if (!held) return std::unexpected(held.error());
  // Both sides are compared as int64_t. Holding 3, a script gets true for 3 and for -1, and false
  // for 5000000000, which would not fit a 32-bit count.
  return push_bool(c, int64_t(*held) >= *wanted);
}

VmResult<int> g_inventory_move(Call& c) {
  auto from = arg_text(c, 1);
  if (!from) return std::unexpected(from.error());
  auto to = arg_text(c, 2);
  if (!to) return std::unexpected(to.error());
  auto item = arg_text(c, 3);
  if (!item) return std::unexpected(item.error());
  auto count = count_arg(c, 4, "inventory_move");
  if (!count) return std::unexpected(count.error());
  // A single call under one write borrow handles both containers.
  auto moved = inventory_answer("inventory_move",
                                script_state(c.vm()).write()->inventory.move_item(*from, *to, *item, *count));
  if (!moved) return std::unexpected(moved.error());
  return push_number(c, *moved);
}

VmResult<int> g_inventory_items(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  // Filled inside the block and pushed after it, so the borrow ends before script values are made.
  std::vector<json::Value> stacks;
  {
    auto state = script_state(c.vm()).read();
    const auto& containers = state->inventory.containers;
    // An unknown container gives an empty list instead of an error.
    if (auto it = containers.find(*container); it != containers.end()) {
      for (const engine::ItemStack& s : it->second.items) {
        json::Value stack = json::Value::object();
        stack.set("item", s.item);
        stack.set("count", s.count);
        // The slot is the number of stacks already collected, so it must be taken before
        // push_back: the first stack gets 0, the third gets 2.
        stack.set("slot", stacks.size());
        stacks.push_back(std::move(stack));
      }
    }
  }
  return push_record_list(c, stacks);
}

VmResult<int> g_inventory_weight(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  const float weight = script_state(c.vm()).read()->inventory.weight(*container);
  return push_number(c, double(weight));
}

VmResult<int> g_inventory_info(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  // Kept in a local so that the borrow has ended when push_json builds the script's value.
  json::Value info = script_state(c.vm()).read()->inventory.container_json(*container);
  return push_json(c, info);
}

VmResult<int> g_inventory_limits(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  auto slots = read_integer(c, 2);
  if (!slots) return std::unexpected(slots.error());
  auto weight = read_number(c, 3);
  if (!weight) return std::unexpected(weight.error());
  // NaN is not below 0, so it passes this test and is dealt with further down.
  if (*slots < 0 || *weight < 0) return luau::vm_fail("inventory_limits: slots and weight are 0 (no limit) or more");
  // An empty optional stands for no limit. The clamp comes before the cast, so 5000000000 slots
  // become 4294967295 rather than wrapping to a smaller number.
  const std::optional<uint32_t> slot_limit =
      *slots == 0 ? std::nullopt : std::optional<uint32_t>(uint32_t(std::min(*slots, kMostCount)));
  // NaN is no limit, as 0 is.
  const std::optional<float> weight_limit = *weight > 0 ? std::optional<float>(float(*weight)) : std::nullopt;
  auto set = inventory_answer("inventory_limits",
                              script_state(c.vm()).write()->inventory.set_limits(*container, slot_limit, weight_limit));
  if (!set) return std::unexpected(set.error());
  return 0;
}

VmResult<int> g_inventory_clear(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  script_state(c.vm()).write()->inventory.clear(*container);
  return 0;
}

VmResult<int> g_inventory_delete(Call& c) {
  auto container = arg_text(c, 1);
  if (!container) return std::unexpected(container.error());
  const bool existed = script_state(c.vm()).write()->inventory.delete_container(*container);
  return push_bool(c, existed);
}

VmResult<int> g_inventories(Call& c) {
  // The names are copied into this vector because the map must not be used once the borrow is
  // over.
  std::vector<std::string> names;
  {
    auto state = script_state(c.vm()).read();
    for (const auto& [name, unused] : state->inventory.containers) names.push_back(name);
  }
  return push_texts(c, names);
}

VmResult<int> g_inventory_events(Call& c) {
  // Declared outside the block so that the converted events outlive the borrow, and
  // push_record_list works on them afterwards.
  json::Value events;
  {
    auto state = script_state(c.vm()).read();
    events = engine::inventory_events_json(state->inventory.events);
  }
  return push_record_list(c, events.items());
}

}  // namespace

// A row gives the name, the signature text and the function. Globals that return no value have no
// arrow in their signature, so a change to what a function returns has to be made here too.
void add_inventory_globals(GlobalRows& globals) {
  globals.add({
      {"inventory_add", "inventory_add(container, item, count) -> int", g_inventory_add},
      {"inventory_remove", "inventory_remove(container, item, count) -> int", g_inventory_remove},
      {"inventory_count", "inventory_count(container, item) -> int", g_inventory_count},
      {"inventory_has", "inventory_has(container, item, count) -> bool", g_inventory_has},
      {"inventory_move", "inventory_move(from, to, item, count) -> int", g_inventory_move},
      {"inventory_space", "inventory_space(container, item) -> int", g_inventory_space},
      {"inventory_items", "inventory_items(container) -> Array", g_inventory_items},
      {"inventory_weight", "inventory_weight(container) -> float", g_inventory_weight},
      {"inventory_info", "inventory_info(container) -> Map", g_inventory_info},
      {"inventory_limits", "inventory_limits(container, slots, weight)", g_inventory_limits},
      {"inventory_clear", "inventory_clear(container)", g_inventory_clear},
      {"inventory_delete", "inventory_delete(container) -> bool", g_inventory_delete},
      {"inventories", "inventories() -> Array", g_inventories},
      {"inventory_events", "inventory_events() -> Array", g_inventory_events},
  });
}

}  // namespace hv::play::api
