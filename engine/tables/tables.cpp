#include "engine/tables/tables.h"

#include "engine/text/name_list.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

std::vector<std::string> ids_of(const TableFile& t) {
  std::vector<std::string> ids;
  ids.reserve(t.rows.size());
  for (const TableRow& r : t.rows) ids.push_back(r.id);
  return ids;
}

bool same_item(const json::Value& a, const json::Value& b) {
  if (a.is_number() && b.is_number()) return a.as_double() == b.as_double();
  return a == b;
}

}  // namespace

void Tables::insert(std::string name, TableFile table) { tables_.insert_or_assign(std::move(name), std::move(table)); }

std::vector<std::string> Tables::names() const {
  std::vector<std::string> out;
  out.reserve(tables_.size());
  for (const auto& [name, t] : tables_) out.push_back(name);
  return out;
}

std::expected<const TableFile*, TableError> Tables::lookup(std::string_view name) const {
  auto it = tables_.find(name);
  if (it == tables_.end()) return std::unexpected(TableError::no_table(std::string(name), names()));
  return &it->second;
}

std::expected<const RowValues*, TableError> Tables::row(std::string_view table, std::string_view id) const {
  auto t = lookup(table);
  if (!t) return std::unexpected(std::move(t.error()));
  if (const RowValues* values = (*t)->row(id)) return values;
  return std::unexpected(TableError::no_row(std::string(table), std::string(id), ids_of(**t)));
}

std::expected<std::span<const TableRow>, TableError> Tables::rows(std::string_view name) const {
  auto t = lookup(name);
  if (!t) return std::unexpected(std::move(t.error()));
  return std::span<const TableRow>((*t)->rows);
}

std::optional<std::string_view> TableRows::next() {
  while (position < rows.size()) {
    const TableRow& row = rows[position++];
    auto it = row.values.find(field);
    if (it == row.values.end()) continue;
    const json::Value& v = it->second;
    bool match = false;
    if (v.is_array()) {
      for (const json::Value& item : v.items()) match = match || same_item(item, wanted);
    } else {
      match = same_item(v, wanted);
    }
    if (match) return row.id;
  }
  return std::nullopt;
}

void check_value_refs(const FieldDef& field, const json::Value& value, std::string_view label, RefCheck& cx) {
  Status checked;
  switch (field.type.kind) {
    case FieldKind::List: {
      if (!value.is_array()) return;
      size_t i = 0;
      for (const json::Value& item : value.items())
        check_value_refs(*field.type.item, item, "item " + std::to_string(i++) + ": ", cx);
      return;
    }
    case FieldKind::Ref: {
      if (!value.is_string()) return;
      const std::string& table = field.type.table;
      auto t = cx.tables.lookup(table);
      if (!t) {
        checked = fail("ref to table " + quote(table) + ", which does not exist; " +
                       list_names_message("tables", cx.tables.names()));
      } else if (!(*t)->row(value.as_string())) {
        checked = fail("ref to " + quote(value.as_string()) + ", which is not a row of table " + quote(table) +
                       "; " + list_names_message("rows", ids_of(**t)));
      }
      break;
    }
    case FieldKind::Model:
    case FieldKind::Sound:
    case FieldKind::Image:
    case FieldKind::Text: {
      if (!value.is_string() || !cx.check_asset_name) return;
      const AssetKind kind = field.type.kind == FieldKind::Model   ? AssetKind::Model
                             : field.type.kind == FieldKind::Sound ? AssetKind::Sound
                             : field.type.kind == FieldKind::Image ? AssetKind::Image
                                                                   : AssetKind::Text;
      checked = cx.check_asset_name(kind, value.as_string());
      break;
    }
    default: return;
  }
  if (!checked)
    cx.errors.push_back(
        TableError::bad_ref(cx.table_label, cx.row_id, cx.field_name, std::string(label) + checked.error().message));
}

std::vector<TableError> check_table_refs(const Tables& tables, const AssetNameCheck& check_asset_name) {
  std::vector<TableError> errors;
  for (const auto& [name, table] : tables.all()) {
    for (const TableRow& row : table.rows) {
      for (const auto& [field_name, def] : table.fields) {
        auto it = row.values.find(field_name);
        if (it == row.values.end()) continue;
        RefCheck cx{tables, check_asset_name, errors, table.label, row.id, field_name};
        check_value_refs(def, it->second, "", cx);
      }
    }
  }
  return errors;
}

}  // namespace hv::engine
