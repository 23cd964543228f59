#include "engine/quests/inventory.h"

#include <cmath>
#include <limits>

#include "json/text/writer.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

std::string items_file() { return std::string("data/") + kItemsTable + ".json"; }

bool read_stack(const json::Value& value, uint32_t& out) {
  if (value.kind() != json::Kind::PosInt) return false;
  const uint64_t n = value.number().u;
  if (n < 1 || n > std::numeric_limits<uint32_t>::max()) return false;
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

}  // namespace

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
    rules.items.insert_or_assign(row.id, def);
  }
  return rules;
}

std::vector<std::string> Inventory::replace_item_defs(std::map<std::string, ItemDef> items) {
  std::vector<std::string> dropped;
  for (auto& [name, container] : containers) {
    std::erase_if(container.items, [&](const ItemStack& stack) {
      if (items.contains(stack.item)) return false;
      dropped.push_back("inventory " + quote(name) + ": " + std::to_string(stack.count) + " " +
                        quote(stack.item) + " dropped because the item is no longer in " + items_file());
      return true;
    });
  }
  item_defs = std::move(items);
  return dropped;
}

}  // namespace hv::engine
