#pragma once
// The one bridge between JSON data and script values. JSON arrays become
// tables marked as arrays (a metatable whose `__halvern_array` is true), so
// that a document converted to script values and back comes out the same,
// empty arrays included.

#include <cstddef>
#include <vector>

#include "json/value/value.h"
#include "luau/vm/vm.h"

namespace hv::play {

inline constexpr std::size_t kConversionValues = 1'000'000;
inline constexpr std::size_t kConversionDepth = 64;

// What one conversion of a script value may still do: the tables now being
// converted (outermost first) and the values it may still convert.
struct ConversionContext {
  std::vector<const void*> path;
  std::size_t budget = kConversionValues;
};

// Marks a table as an array, as json_to_lua marks the arrays it makes.
luau::VmResult<void> mark_array(luau::Vm& vm, const luau::Value& table);

// Null becomes nil, arrays marked tables (a null element leaves its key
// empty), objects plain tables (a null member is left out).
luau::VmResult<luau::Value> json_to_lua(luau::Vm& vm, const json::Value& value);

// Never fails: what cannot be converted becomes null (a spent budget, the
// 65th nested table, a cycle, a userdata of another type); functions and
// the like become their text.
json::Value lua_to_json(luau::Vm& vm, const luau::Value& value, ConversionContext& context);
json::Value lua_to_json(luau::Vm& vm, const luau::Value& value);
json::Value lua_table_to_json(luau::Vm& vm, const luau::Value& table, ConversionContext& context);

// A table whose keys are exactly 1 to its length, at least one.
bool is_sequence(luau::Vm& vm, const luau::Value& table);

}  // namespace hv::play
