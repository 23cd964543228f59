#pragma once
// JSON schemas of command arguments: a small subset of JSON Schema (type,
// description, enum, items, minItems, maxItems, anyOf, properties, required,
// const) with a short description each. The argument check refuses values
// that do not fit them, and the MCP server publishes them as tool inputs.

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/commands/command_row.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Builders: a new schema each time; an empty description is left out.
json::Value bool_schema(std::string_view description = {});
json::Value string_schema(std::string_view description = {});
json::Value number_schema(std::string_view description = {});
json::Value integer_schema(std::string_view description = {});
json::Value object_schema(std::string_view description = {});
// No type: any value fits (an empty object without a description).
json::Value any_schema(std::string_view description = {});
// A list of exactly three numbers.
json::Value vec3_schema(std::string_view description = {});
// A "#rrggbb" text or three sRGB channels.
json::Value color_schema(std::string_view description = {});
json::Value enum_schema(std::span<const std::string_view> choices, std::string_view description = {});
json::Value list_schema(json::Value items, std::string_view description = {});
json::Value with_description(json::Value schema, std::string_view text);

// The schemas that rows' shapes and notes read as: per row (in the order
// given) argument name to schema; what an argument name means whatever the
// command; and the pieces that did not read.
struct ArgSchemas {
  std::vector<std::unordered_map<std::string_view, json::Value>> commands;
  std::unordered_map<std::string_view, json::Value> defaults;
  std::vector<std::string> problems;
};
ArgSchemas read_arg_schemas(std::span<const CommandRow* const> rows);

// One shape of the rows' notation as a schema: "num | vec3",
// "list of int 1..", "enum(a, b)", "obj{m1 str, m2 num} required m1",
// "const false", or one of bool, str, num, int, obj, any, vec3, pair,
// colour. Anything else fails.
Result<json::Value> parse_arg_shape(std::string_view text);

}  // namespace hv::engine
