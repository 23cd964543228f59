#include "engine/tables/data_command.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace hv::engine {
namespace {

json::Value row_object(const RowValues& values) {
  json::Value row = json::Value::object();
  for (const auto& [field, value] : values) row.set(field, value);
  return row;
}

// A member that is a string, or absent when missing or null.
Result<std::optional<std::string>> optional_text(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail("\"" + std::string(key) + "\" is a string");
  return std::optional<std::string>(v->as_string());
}

}  // namespace

json::Value table_summaries(const Tables& tables) {
  json::Value list = json::Value::array();
  for (const auto& [name, table] : tables.all()) {
    json::Value fields = json::Value::array();
    for (const auto& [field, def] : table.fields) {
      json::Value f = json::Value::object();
      f.set("name", json::Value(field));
      f.set("type", json::Value(field_type_name(def.type)));
      f.set("optional", json::Value(def.optional));
      f.set("default", def.default_value ? *def.default_value : json::Value());
      fields.push_back(std::move(f));
    }
    json::Value summary = json::Value::object();
    summary.set("name", json::Value(name));
    summary.set("file", json::Value(table.label));
    summary.set("rows", json::Value(table.rows.size()));
    summary.set("fields", std::move(fields));
    list.push_back(std::move(summary));
  }
  return list;
}

json::Value rows_by_id(const TableFile& table) {
  std::vector<const TableRow*> rows;
  rows.reserve(table.rows.size());
  for (const TableRow& row : table.rows) rows.push_back(&row);
  std::sort(rows.begin(), rows.end(), [](const TableRow* a, const TableRow* b) { return a->id < b->id; });
  json::Value out = json::Value::object();
  for (const TableRow* row : rows) out.set(row->id, row_object(row->values));
  return out;
}

Result<json::Value> run_data_command(const Tables& tables, const json::Value& args) {
  auto table = optional_text(args, "table");
  if (!table) return std::unexpected(table.error());
  auto id = optional_text(args, "id");
  if (!id) return std::unexpected(id.error());
  json::Value reply = json::Value::object();
  if (!*table) {
    if (*id) return fail("\"id\" needs \"table\"");
    reply.set("tables", table_summaries(tables));
    return reply;
  }
  if (!*id) {
    auto found = tables.lookup(**table);
    if (!found) return fail(found.error().text());
    json::Value ids = json::Value::array();
    for (const TableRow& row : (*found)->rows) ids.push_back(json::Value(row.id));
    reply.set("table", json::Value(**table));
    reply.set("ids", std::move(ids));
    reply.set("rows", rows_by_id(**found));
    return reply;
  }
  auto row = tables.row(**table, **id);
  if (!row) return fail(row.error().text());
  reply.set("table", json::Value(**table));
  reply.set("id", json::Value(**id));
  reply.set("row", row_object(**row));
  return reply;
}

}  // namespace hv::engine
