#pragma once
// What a script host takes from the script API it serves, handed over when
// the host is built: the bodies of the globals, one row each with the name
// and signature of its API reference row, and what the API sets up in a new
// VM before any global exists. The API registers the rows from the files
// that hold the bodies; the reference table (api_reference.h) decides which
// names are globals and in which order they are registered.

#include <initializer_list>
#include <span>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "luau/vm/vm.h"

namespace hv::play {

// Rows by name, in the order added. Adding a name again keeps the first
// row for lookups; the registry tests hold every registry to unique names.
template <class Row>
class ApiRows {
 public:
  void add(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      by_name_.try_emplace(row.name, rows_.size());
      rows_.push_back(row);
    }
  }
  const Row* find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : &rows_[it->second];
  }
  std::span<const Row> rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// A body written in Lua: the function that the API's set-up made in `vm`
// under `name`.
struct LuaBody {
  luau::VmResult<luau::Value> (*made)(luau::Vm& vm, std::string_view name);
};

struct ScriptGlobal {
  std::string_view name;
  std::string_view signature;  // as the API reference row shows it
  std::variant<luau::Native, LuaBody> body;
};

struct ScriptApi {
  // Run once in a new VM, after the host's own record is attached and
  // before the globals are registered: the API's record and the metatables
  // of its object types.
  void (*set_up)(luau::Vm& vm) = nullptr;
  ApiRows<ScriptGlobal> globals;
  // The names of the API's entity method rows, which an entity answers
  // with a bound method, so no entity variable can take them.
  std::vector<std::string_view> entity_methods;
};

}  // namespace hv::play
