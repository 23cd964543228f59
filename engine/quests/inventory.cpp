#include "engine/quests/inventory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/text/name_list.h"
#include "json/read/form.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

constexpr uint64_t kCountMax = std::numeric_limits<uint32_t>::max();

std::string items_file() { return std::string("data/") + kItemsTable + ".json"; }

bool read_stack(const json::Value& value, uint32_t& out) {
  if (value.kind() != json::Kind::PosInt) return false;
  const uint64_t n = value.number().u;
  if (n < 1 || n > kCountMax) return false;
  out = static_cast<uint32_t>(n);
  return true;
}

bool read_weight(const json::Value& value, float& out) {
  if (!value.is_number()) return false;
  const double w = value.as_double();
  if (!std::isfinite(w) || w < 0) return false;
  out = static_cast<float>(w);
  return true;
}

uint64_t add_saturating(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint32_t to_count(uint64_t n) { return static_cast<uint32_t>(std::min(n, kCountMax)); }

std::unexpected<InventoryError> bad_save(std::string message) {
  return std::unexpected(InventoryError{inventory_error::BadSave{std::move(message)}});
}

// A container as a save keeps it; stacks read as {item, count} or
// [item, count].
struct SavedStack {
  std::string item;
  uint32_t count = 0;
};

struct SavedContainer {
  std::optional<uint32_t> slots;
  std::optional<float> weight;
  std::vector<SavedStack> items;
};

json::Form<SavedContainer> saved_container_form() {
  static const json::Field<SavedStack> stack_fields[] = {
      {"item", &SavedStack::item, json::required},
      {"count", &SavedStack::count, json::required},
  };
  static const auto stack = json::record<SavedStack>("Stack", stack_fields);
  static const json::Field<SavedContainer> fields[] = {
      {"slots", &SavedContainer::slots},
      {"weight", &SavedContainer::weight},
      {"items", &SavedContainer::items, json::sequence(stack)},
  };
  static const auto form = json::record<SavedContainer>("Saved", fields);
  return form;
}

}  // namespace

std::string inventory_error_text(const InventoryError& error) {
  using namespace inventory_error;
  if (std::holds_alternative<NoItemsTable>(error))
    return "no items table: add " + items_file() + " with one row per item";
  if (const auto* e = std::get_if<UnknownItem>(&error))
    return "no item " + e->item + " in " + items_file() + "; " + list_names_message("items", e->known);
  if (const auto* e = std::get_if<Invalid>(&error)) return e->message;
  return "saved inventories: " + std::get<BadSave>(error).message;
}

ItemRules read_item_rules(const TableFile& items) {
  ItemRules rules;
  for (const TableRow& row : items.rows) {
    ItemDef def;
    std::optional<std::string> problem;
    if (auto stack = row.values.find("stack"); stack != row.values.end() && !read_stack(stack->second, def.stack)) {
      problem = "\"stack\" is " + json::to_text(stack->second) + "; it must be a whole number of at least 1";
    } else if (auto weight = row.values.find("weight");
               weight != row.values.end() && !read_weight(weight->second, def.weight)) {
      problem = "\"weight\" is " + json::to_text(weight->second) + "; it must be a number of at least 0";
    }
    if (problem) {
      def = ItemDef{};
      rules.errors.push_back(items_file() + ": row " + quote(row.id) + ": " + *problem);
    }
    if (rules.items.insert_or_assign(row.id, def).second) rules.order.push_back(row.id);
  }
  return rules;
}

std::vector<std::string> Inventory::replace_item_defs(std::map<std::string, ItemDef> items,
                                                      std::vector<std::string> order) {
  std::vector<std::string> dropped;
  for (auto& [name, container] : containers) {
    std::erase_if(container.items, [&](const ItemStack& stack) {
      if (items.contains(stack.item)) return false;
      dropped.push_back("inventory " + quote(name) + ": " + std::to_string(stack.count) + " " +
                        quote(stack.item) + " dropped because the item is no longer in " + items_file());
      return true;
    });
  }
  item_order = order.empty() ? keys_of(items) : std::move(order);
  item_defs = std::move(items);
  return dropped;
}

InventoryResult<ItemDef> Inventory::item_info(std::string_view item) const {
  if (!item_defs) return std::unexpected(InventoryError{inventory_error::NoItemsTable{}});
  const auto it = item_defs->find(std::string(item));
  if (it == item_defs->end())
    return std::unexpected(InventoryError{inventory_error::UnknownItem{std::string(item), item_order}});
  return it->second;
}

InventoryResult<uint32_t> Inventory::count(std::string_view container, std::string_view item) const {
  if (auto info = item_info(item); !info) return std::unexpected(info.error());
  const auto c = containers.find(std::string(container));
  if (c == containers.end()) return 0u;
  uint64_t total = 0;
  for (const ItemStack& s : c->second.items)
    if (s.item == item) total = add_saturating(total, s.count);
  return to_count(total);
}

InventoryResult<uint32_t> Inventory::space(std::string_view container, std::string_view item) const {
  auto info = item_info(item);
  if (!info) return std::unexpected(info.error());
  const uint64_t s = info->stack;
  const auto c = containers.find(std::string(container));
  if (c == containers.end()) return to_count(s * kMaxSlots);
  const uint64_t limit = c->second.slots.value_or(kMaxSlots);
  const uint64_t used = c->second.items.size();
  uint64_t room = limit > used ? (limit - used) * s : 0;
  for (const ItemStack& stack : c->second.items)
    if (stack.item == item && stack.count < s) room = add_saturating(room, s - stack.count);
  if (info->weight > 0 && c->second.weight) {
    double carried = 0;
    for (const ItemStack& stack : c->second.items)
      if (auto it = item_defs->find(stack.item); it != item_defs->end()) carried += double(stack.count) * it->second.weight;
    // The small addition keeps a room that divides exactly, such as 10 / 2.5, whole.
    const double by_weight = std::floor(std::max(double(*c->second.weight) - carried, 0.0) / info->weight + 0.000001);
    const uint64_t weight_room = !(by_weight < 18446744073709551616.0) ? std::numeric_limits<uint64_t>::max()
                                                                       : uint64_t(by_weight);
    room = std::min(room, weight_room);
  }
  return to_count(room);
}

InventoryResult<uint32_t> Inventory::add(std::string_view container, std::string_view item, uint32_t n) {
  auto info = item_info(item);
  if (!info) return std::unexpected(info.error());
  const uint32_t room = *space(container, item);
  const uint32_t fits = std::min(n, room);
  Container& c = containers[std::string(container)];
  uint32_t left = fits;
  for (ItemStack& stack : c.items) {
    if (left == 0) break;
    if (stack.item != item || stack.count >= info->stack) continue;
    const uint32_t take = std::min(left, info->stack - stack.count);
    stack.count += take;
    left -= take;
  }
  while (left > 0) {
    const uint32_t take = std::min(left, info->stack);
    c.items.push_back({std::string(item), take});
    left -= take;
  }
  record_event(container, item, "added", fits);
  record_event(container, item, "full", n - fits);
  return fits;
}

InventoryResult<uint32_t> Inventory::remove(std::string_view container, std::string_view item, uint32_t n) {
  if (auto info = item_info(item); !info) return std::unexpected(info.error());
  const auto c = containers.find(std::string(container));
  if (c == containers.end()) return 0u;
  std::vector<ItemStack>& stacks = c->second.items;
  uint32_t left = n;
  for (auto it = stacks.rbegin(); it != stacks.rend() && left > 0; ++it) {
    if (it->item != item) continue;
    const uint32_t take = std::min(left, it->count);
    it->count -= take;
    left -= take;
  }
  std::erase_if(stacks, [](const ItemStack& s) { return s.count == 0; });
  record_event(container, item, "removed", n - left);
  return n - left;
}

InventoryResult<uint32_t> Inventory::move_item(std::string_view from, std::string_view to, std::string_view item,
                                               uint32_t n) {
  auto have = count(from, item);
  if (!have) return std::unexpected(have.error());
  if (from == to) return 0u;
  const uint32_t want = std::min(n, *have);
  const uint32_t moved = std::min(want, *space(to, item));
  (void)remove(from, item, moved);
  (void)add(to, item, moved);
  record_event(to, item, "full", want - moved);
  return moved;
}

InventoryResult<void> Inventory::set_limits(std::string_view container, std::optional<uint32_t> slots,
                                            std::optional<float> weight) {
  if (slots && (*slots < 1 || *slots > kMaxSlots))
    return std::unexpected(InventoryError{inventory_error::Invalid{
        "slots is " + std::to_string(*slots) + "; it must be 1 to " + std::to_string(kMaxSlots)}});
  if (weight && !(*weight > 0 && std::isfinite(*weight)))
    return std::unexpected(InventoryError{
        inventory_error::Invalid{"weight limit is " + json::format_plain(*weight) + "; it must be above 0"}});
  Container& c = containers[std::string(container)];
  c.slots = slots;
  c.weight = weight;
  return {};
}

void Inventory::clear(std::string_view container) {
  const auto c = containers.find(std::string(container));
  if (c == containers.end()) return;
  std::map<std::string, uint64_t> totals;
  for (const ItemStack& s : c->second.items) totals[s.item] = add_saturating(totals[s.item], s.count);
  c->second.items.clear();
  for (const auto& [item, total] : totals) record_event(container, item, "removed", to_count(total));
}

bool Inventory::delete_container(std::string_view container) {
  if (!containers.contains(std::string(container))) return false;
  clear(container);
  containers.erase(std::string(container));
  return true;
}

float Inventory::weight(std::string_view container) const {
  const auto c = containers.find(std::string(container));
  if (c == containers.end() || !item_defs) return 0;
  double carried = 0;
  for (const ItemStack& stack : c->second.items)
    if (auto it = item_defs->find(stack.item); it != item_defs->end()) carried += double(stack.count) * it->second.weight;
  return float(carried);
}

void Inventory::record_event(std::string_view container, std::string_view item, std::string_view kind,
                             uint32_t count) {
  if (count == 0) return;
  new_events.push_back({std::string(container), std::string(item), std::string(kind), count});
}

json::Value Inventory::container_json(std::string_view container) const {
  const auto c = containers.find(std::string(container));
  const float carried = weight(container);
  json::Value out = json::Value::object();
  out.set("container", container);
  json::Value items = json::Value::array();
  json::Value slots, limit;
  size_t used = 0;
  if (c != containers.end()) {
    if (c->second.slots) slots = *c->second.slots;
    if (c->second.weight && std::isfinite(*c->second.weight)) limit = *c->second.weight;
    used = c->second.items.size();
    for (const ItemStack& s : c->second.items) {
      json::Value stack = json::Value::object();
      stack.set("item", s.item);
      stack.set("count", s.count);
      items.push_back(std::move(stack));
    }
  }
  out.set("slots", std::move(slots));
  out.set("weight_limit", std::move(limit));
  out.set("weight", std::isfinite(carried) ? json::Value(carried) : json::Value());
  out.set("used", used);
  out.set("items", std::move(items));
  return out;
}

json::Value Inventory::info_json() const {
  json::Value out = json::Value::array();
  for (const auto& [name, unused] : containers) out.push_back(container_json(name));
  return out;
}

json::Value Inventory::save_json() const {
  json::Value out = json::Value::object();
  for (const auto& [name, c] : containers) {
    json::Value items = json::Value::array();
    for (const ItemStack& s : c.items) {
      json::Value stack = json::Value::object();
      stack.set("item", s.item);
      stack.set("count", s.count);
      items.push_back(std::move(stack));
    }
    json::Value saved = json::Value::object();
    saved.set("items", std::move(items));
    // Limits are written only where they are set.
    if (c.slots) saved.set("slots", *c.slots);
    if (c.weight) saved.set("weight", *c.weight);
    out.set(name, std::move(saved));
  }
  return out;
}

json::Value inventory_events_json(std::span<const ContainerEvent> events) {
  json::Value out = json::Value::array();
  for (const ContainerEvent& e : events) {
    json::Value entry = json::Value::object();
    entry.set("container", e.container);
    entry.set("item", e.item);
    entry.set("kind", e.kind);
    entry.set("count", e.count);
    out.push_back(std::move(entry));
  }
  return out;
}

InventoryResult<std::vector<std::string>> Inventory::restore(const json::Value& saved) {
  if (!saved.is_object()) return bad_save("an object of containers is expected");
  std::map<std::string, Container> fresh;
  std::vector<std::string> dropped;
  for (const json::Member& m : saved.members()) {
    const std::string name(m.name());
    const std::string who = hv::quote(name) + ": ";
    Result<SavedContainer> read = json::read<SavedContainer>(m.value, saved_container_form());
    if (!read) return bad_save(who + read.error().message);
    if (read->slots && (*read->slots < 1 || *read->slots > kMaxSlots))
      return bad_save(who + "slots is " + std::to_string(*read->slots) + "; it must be 1 to " + std::to_string(kMaxSlots));
    if (read->weight && !(std::isfinite(*read->weight) && *read->weight > 0))
      return bad_save(who + "weight limit is " + json::format_plain(*read->weight) + "; it must be above 0");
    Container c{read->slots, read->weight, {}};
    for (SavedStack& stack : read->items) {
      if (stack.count == 0) return bad_save(who + hv::quote(stack.item) + " has a count of 0");
      if (item_defs && !item_defs->contains(stack.item)) {
        dropped.push_back(name + ": " + stack.item);
        continue;
      }
      c.items.push_back({std::move(stack.item), stack.count});
    }
    fresh.insert_or_assign(name, std::move(c));
  }
  containers = std::move(fresh);
  return dropped;
}

}  // namespace hv::engine
