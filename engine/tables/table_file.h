#pragma once
// One data table file (data/<name>.json): typed field declarations and rows
// of values by id, checked whole when read. Built once, then only read.

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/assets/asset_names.h"
#include "engine/tables/table_error.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

struct FieldDef;

enum class FieldKind { String, Int, Number, Bool, Enum, Ref, List, Image, Model, Sound, Text };

struct FieldType {
  FieldKind kind = FieldKind::String;
  std::vector<std::string> values;       // Enum: the allowed texts, in file order
  std::string table;                     // Ref: the table named after "ref:"
  std::shared_ptr<const FieldDef> item;  // List: its items' declaration
  bool operator==(const FieldType& other) const;
};

struct FieldDef {
  std::optional<double> min;  // lowest value, or shortest length of a list
  std::optional<double> max;
  FieldType type;
  std::optional<json::Value> default_value;  // checked and in stored form
  bool optional = false;
  bool operator==(const FieldDef&) const = default;
};

// Values by field name; a field left out without a default has no entry.
using RowValues = std::map<std::string, json::Value, std::less<>>;

struct TableRow {
  std::string id;
  RowValues values;
};

struct TableFile {
  std::string label;  // the file as messages name it: data/items.json
  std::vector<std::pair<std::string, FieldDef>> fields;  // declaration order
  std::vector<TableRow> rows;                            // file order
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> row_index;

  // The row's values, or nothing.
  const RowValues* row(std::string_view id) const;
  const FieldDef* field(std::string_view name) const;
};

// The whole check of one file; the first fault fails it with a Json, Field
// or Row error carrying `label`.
std::expected<TableFile, TableError> parse_table_file(std::string_view label, std::string_view text);

// One declaration: a type name, or an object of type, min, max, values, of,
// default and optional.
Result<FieldDef> parse_table_field(const json::Value& declaration);

// How a field's type reads in summaries: "int", "enum(a|b|c)",
// "ref:items", "list of list of int".
std::string field_type_name(const FieldType& type);

// One value (a row's, a default, a list item) against its declaration: the
// stored form ("number" values as floats), or the message.
Result<json::Value> check_table_value(const FieldDef& field, const json::Value& value);

}  // namespace hv::engine
