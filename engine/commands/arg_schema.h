#pragma once
// JSON schemas of command arguments: a small subset of JSON Schema (type,
// description, enum, items, minItems, maxItems, anyOf, properties, required,
// const) with a short description each. The argument check refuses values
// that do not fit them, and the MCP server publishes them as tool inputs.

#include <span>
#include <string>
#include <string_view>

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

// The schema of one argument of one command (engine or game command); null
// when nothing is known about it, so any value passes. The tables are read
// into schemas once, on first use, and live as long as the program.
const json::Value* arg_schema(std::string_view command, std::string_view arg);

// Fails, naming each, when a row of the tables does not read: an unknown
// shape word, a description of a member that is not there, a borrowed
// schema that does not exist. Such a row gives no schema.
Status check_arg_schemas();

// One shape of the tables' notation as a schema: "num | vec3",
// "list of int 1..", "enum(a, b)", "obj{m1 str, m2 num} required m1",
// "const false", or one of bool, str, num, int, obj, any, vec3, pair,
// colour. Anything else fails.
Result<json::Value> parse_arg_shape(std::string_view text);

}  // namespace hv::engine
