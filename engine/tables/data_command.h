#pragma once
// The `data` command: the project's data tables as agents and play-tests
// read them. With no table, a summary of every table; with a table, its row
// ids in file order and its rows keyed by id; with a table and an id, one
// row.

#include "engine/tables/tables.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// One object per table in name order: name, file, rows (the count) and
// fields ({name, type, optional, default} in declaration order).
json::Value table_summaries(const Tables& tables);

// The rows of one table as one object from row id to row, in id order.
json::Value rows_by_id(const TableFile& table);

// `table` and `id` are strings or null (absent). Fails with the lookup's
// text for an unknown table or row.
Result<json::Value> run_data_command(const Tables& tables, const json::Value& args);

}  // namespace hv::engine
