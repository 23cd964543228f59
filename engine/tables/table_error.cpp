#include "engine/tables/table_error.h"

#include "engine/text/name_list.h"
#include "platform/text/quote.h"

namespace hv::engine {

TableError TableError::json(std::string label, std::string message) {
  return {.kind = TableErrorKind::Json, .table = std::move(label), .message = std::move(message)};
}

TableError TableError::bad_field(std::string label, std::string field, std::string message) {
  return {.kind = TableErrorKind::Field,
          .table = std::move(label),
          .field = std::move(field),
          .message = std::move(message)};
}

TableError TableError::bad_row(std::string label, std::string row, std::string field, std::string message) {
  return {.kind = TableErrorKind::Row,
          .table = std::move(label),
          .row = std::move(row),
          .field = std::move(field),
          .message = std::move(message)};
}

TableError TableError::bad_ref(std::string label, std::string row, std::string field, std::string message) {
  return {.kind = TableErrorKind::Ref,
          .table = std::move(label),
          .row = std::move(row),
          .field = std::move(field),
          .message = std::move(message)};
}

TableError TableError::no_table(std::string name, std::vector<std::string> tables) {
  return {.kind = TableErrorKind::NoTable, .name = std::move(name), .known = std::move(tables)};
}

TableError TableError::no_row(std::string table, std::string row, std::vector<std::string> rows) {
  return {.kind = TableErrorKind::NoRow, .table = std::move(table), .row = std::move(row), .known = std::move(rows)};
}

TableError TableError::no_field(std::string table, std::string field, std::vector<std::string> fields) {
  return {.kind = TableErrorKind::NoField,
          .table = std::move(table),
          .field = std::move(field),
          .known = std::move(fields)};
}

std::string TableError::text() const {
  switch (kind) {
    case TableErrorKind::Json:
      return table + ": " + message;
    case TableErrorKind::Field:
      return table + ": field " + quote(field) + ": " + message;
    case TableErrorKind::Row:
    case TableErrorKind::Ref:
      return table + ": row " + quote(row) + ", field " + quote(field) + ": " + message;
    case TableErrorKind::NoTable:
      return "no table " + quote(name) + "; " + list_names_message("tables", known);
    case TableErrorKind::NoRow:
      return "table " + quote(table) + " has no row " + quote(row) + "; " +
             list_names_message("rows", known);
    case TableErrorKind::NoField:
      return "table " + quote(table) + " has no field " + quote(field) + "; " +
             list_names_message("fields", known);
  }
  return message;
}

}  // namespace hv::engine
