// The data table globals: data, data_ids, data_find, data_has and
// data_tables. They read the lent world's tables for the checks and hand
// out fresh copies of the script values made once per table load, so a
// script that changes what it got changes nothing else.

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/host_records.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

// Falls back to one shared empty set when no world is lent, so callers can look a table up without
// a null check. The reference otherwise points into the world, so callers hold a borrow of the
// script state while they use it.
const engine::Tables& tables_of(luau::Vm& vm) {
  if (engine::Engine* world = lent_engine(vm)) return world->tables;
  static const engine::Tables none;
  return none;
}

VmResult<int> table_failure(std::string_view global, const engine::TableError& error) {
  return luau::vm_fail(std::string(global) + ": " + error.text());
}

// A new plain table holding copies of every key and value, nested tables
// copied the same way; metatables stay behind.
VmResult<luau::Value> copy_table(luau::Vm& vm, const luau::Value& from) {
  // Works by recursion and keeps no record of the tables already copied, so a table reached
  // through two keys becomes two separate copies.
  luau::Value to = vm.new_table();
  luau::Value key;
  // A nil key starts the walk, and each pair's key is handed back to next() to reach the following
  // pair.
  while (auto pair = vm.next(from, key)) {
    key = pair->first;
    luau::Value value = pair->second;
    if (value.kind() == luau::Kind::Table) {
      auto copied = copy_table(vm, value);
      if (!copied) return copied;
      value = std::move(*copied);
    }
    // The copy goes into its own variable because next() must be given the original key; a copied
    // table key is a different table that `from` doesn't hold.
    luau::Value copied_key = key;
    if (key.kind() == luau::Kind::Table) {
      auto copied = copy_table(vm, key);
      if (!copied) return copied;
      copied_key = std::move(*copied);
    }
    if (auto r = vm.raw_set(to, copied_key, value); !r) return std::unexpected(r.error());
  }
  return to;
}

// A copy of the cached ids or rows of `table`; none when the table has no
// cache entry.
VmResult<std::optional<luau::Value>> cached_copy(luau::Vm& vm, const std::string& table, bool ids) {
  // Only the value is taken under the cache's borrow. The copying, which makes new tables and can
  // fail, runs after the inner block has released it.
  luau::Value source;
  {
    auto cache = host_record(vm).data_row_cache.read();
    auto it = cache->find(table);
    // An empty optional is not a failure, so each caller decides what a missing entry means: data
    // fails, data_ids answers an empty table.
    if (it == cache->end()) return std::optional<luau::Value>{};
    source = ids ? it->second.ids : it->second.rows;
  }
  auto copied = copy_table(vm, source);
  if (!copied) return std::unexpected(copied.error());
  return std::optional<luau::Value>(std::move(*copied));
}

// Runs in two stages: the world's own tables are asked first, so that a bad name or id gets their
// detailed error, then the answer is copied from the cached script values.
VmResult<int> g_data(Call& c) {
  if (auto has = need_arg(c, 1); !has) return std::unexpected(has.error());
  auto table = read_string(c, 1);
  if (!table) return std::unexpected(table.error());
  std::optional<std::string> id;
  // A nil second argument counts as not given, so data("items", nil) answers the whole table just
  // as data("items") does.
  if (c.count() >= 2 && c.kind(2) != luau::Kind::Nil) {
    auto read = read_string(c, 2);
    if (!read) return std::unexpected(read.error());
    id = std::move(*read);
  }
  luau::Vm& vm = c.vm();
  {
    // The borrow covers only the check and ends with this block, before any script value is made.
    auto state = script_state(vm).read();
    const engine::Tables& tables = tables_of(vm);
    if (id) {
      if (auto row = tables.row(*table, *id); !row) return table_failure("data", row.error());
    } else if (auto found = tables.lookup(*table); !found) {
      return table_failure("data", found.error());
    }
  }
  if (!id) {
    auto rows = cached_copy(vm, *table, false);
    if (!rows) return std::unexpected(rows.error());
    if (!*rows) return luau::vm_fail("data: no table \"" + *table + "\"");
    c.push(**rows);
    return 1;
  }
  luau::Value row;
  {
    auto cache = host_record(vm).data_row_cache.read();
    auto it = cache->find(*table);
    if (it == cache->end()) return luau::vm_fail("data: no table \"" + *table + "\"");
    // Picks the single row out of the cached rows, so asking for one id copies that row and not
    // the whole table.
    row = vm.raw_get(it->second.rows, luau::Value::string(*id));
  }
  if (row.kind() != luau::Kind::Table) return luau::vm_fail("data: no table \"" + *table + "\"");
  auto copied = copy_table(vm, row);
  if (!copied) return std::unexpected(copied.error());
  c.push(*copied);
  return 1;
}

VmResult<int> g_data_ids(Call& c) {
  auto table = arg_text(c, 1);
  if (!table) return std::unexpected(table.error());
  luau::Vm& vm = c.vm();
  {
    auto state = script_state(vm).read();
    if (auto found = tables_of(vm).lookup(*table); !found) return table_failure("data_ids", found.error());
  }
  auto ids = cached_copy(vm, *table, true);
  if (!ids) return std::unexpected(ids.error());
  // A table the world knows but the cache has no entry for gives an empty array here, where data
  // would fail.
  c.push(*ids ? **ids : vm.new_table());
  return 1;
}

VmResult<int> g_data_find(Call& c) {
  auto table = arg_text(c, 1);
  if (!table) return std::unexpected(table.error());
  auto field = arg_text(c, 2);
  if (!field) return std::unexpected(field.error());
  luau::Vm& vm = c.vm();
  json::Value wanted = lua_to_json(vm, c.arg(3));
  // Owned strings, because the walk below yields views and the list is pushed after the borrow has
  // ended.
  std::vector<std::string> ids;
  {
    auto state = script_state(vm).read();
    auto found = tables_of(vm).lookup(*table);
    if (!found) return table_failure("data_find", found.error());
    const engine::TableFile& file = **found;
    // An unknown field is an error that carries the file's field names, so a misspelt field can't
    // be mistaken for a search without matches.
    if (!file.field(*field)) {
      std::vector<std::string> names;
      for (const auto& [name, def] : file.fields) names.push_back(name);
      return table_failure("data_find", engine::TableError::no_field(*table, *field, std::move(names)));
    }
    engine::TableRows rows{.rows = file.rows, .field = *field, .wanted = std::move(wanted)};
    while (std::optional<std::string_view> id = rows.next()) ids.emplace_back(*id);
  }
  return push_texts(c, ids);
}

// Only a missing row answers false. An unknown table is a failure, so a script can't use this to
// test whether a table exists; data_tables lists the names for that.
VmResult<int> g_data_has(Call& c) {
  auto table = arg_text(c, 1);
  if (!table) return std::unexpected(table.error());
  auto id = arg_text(c, 2);
  if (!id) return std::unexpected(id.error());
  luau::Vm& vm = c.vm();
  auto state = script_state(vm).read();
  auto found = tables_of(vm).lookup(*table);
  if (!found) return table_failure("data_has", found.error());
  return push_bool(c, (*found)->row(*id) != nullptr);
}

// Copies the names out under the borrow and builds the script array after it.
VmResult<int> g_data_tables(Call& c) {
  std::vector<std::string> names;
  {
    auto state = script_state(c.vm()).read();
    names = tables_of(c.vm()).names();
  }
  return push_texts(c, names);
}

}  // namespace

void add_data_globals(GlobalRows& globals) {
  globals.add({
      {"data", "data(table) -> Map | data(table, id) -> Map", g_data},
      {"data_ids", "data_ids(table) -> Array", g_data_ids},
      {"data_find", "data_find(table, field, value) -> Array", g_data_find},
      {"data_has", "data_has(table, id) -> bool", g_data_has},
      {"data_tables", "data_tables() -> Array", g_data_tables},
  });
}

}  // namespace hv::play::api
