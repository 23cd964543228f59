#pragma once
// Layer 1 of the engine (the world model): the project's data tables.
//
// A project's data tables by name, with the lookups commands and scripts
// make and the check of references that runs once every table is loaded.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tables/table_error.h"
#include "engine/tables/table_file.h"
#include "platform/core/result.h"
#include "json/value/value.h"

namespace hv::engine {

// What an asset-name check is asked about; the values are fixed.
enum class AssetKind { Model = 0, Sound = 1, Image = 2, Text = 3 };

// Fails with the loader's message unless the name exists.
using AssetNameCheck = std::function<Status(AssetKind, std::string_view)>;

class Tables {
 public:
  // Adds or replaces the table of that name.
  void insert(std::string name, TableFile table);

  std::expected<const TableFile*, TableError> lookup(std::string_view name) const;
  std::vector<std::string> names() const;
  std::expected<const RowValues*, TableError> row(std::string_view table, std::string_view id) const;
  std::expected<std::span<const TableRow>, TableError> rows(std::string_view name) const;

  size_t size() const { return tables_.size(); }
  const std::map<std::string, TableFile, std::less<>>& all() const { return tables_; }

 private:
  std::map<std::string, TableFile, std::less<>> tables_;
};

// The ids of the rows whose `field` holds `wanted`, in file order, one per
// next(). A list value matches when one of its items does; numbers match by
// value (2 and 2.0 are equal), anything else by equal JSON.
struct TableRows {
  std::span<const TableRow> rows;
  size_t position = 0;
  std::string field;
  json::Value wanted;

  std::optional<std::string_view> next();
};

// The context of checking one stored value.
struct RefCheck {
  const Tables& tables;
  const AssetNameCheck& check_asset_name;
  std::vector<TableError>& errors;
  std::string table_label;
  std::string row_id;
  std::string field_name;
};

// Appends at most one Ref error for `value`: a "ref:" value that names no
// row (or a table that does not exist), an image, model, sound or text that
// the asset check refuses. `label` prefixes the message ("item 2: ").
void check_value_refs(const FieldDef& field, const json::Value& value, std::string_view label, RefCheck& context);

// The loader's pass: every table in name order, every row in file order,
// every declared field that has a value; every offending value gives its
// own error.
std::vector<TableError> check_table_refs(const Tables& tables, const AssetNameCheck& check_asset_name);

}  // namespace hv::engine
