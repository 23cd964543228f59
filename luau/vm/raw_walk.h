#pragma once
// A table's entries in one walk, read raw. Native code that converts whole
// tables (to JSON, for saves and messages) walks them this way rather than
// with one Vm::next call per entry.

#include <utility>

#include "luau/vm/vm.h"

namespace hv::luau {

using RawVisit = bool (*)(void* context, const Value& key, const Value& value);

// Calls `visit` with each key and value of `table`, without metamethods, in
// traversal order, until it returns false; a frozen table reads as its
// contents. `visit` may read the VM and walk other tables, but must run no
// script code and must not add keys to this table: the walk would lose its
// place.
void raw_walk(Vm& vm, const Value& table, RawVisit visit, void* context);

template <class F>
void raw_walk(Vm& vm, const Value& table, F&& visit) {
  raw_walk(
      vm, table,
      [](void* c, const Value& k, const Value& v) -> bool { return (*static_cast<F*>(c))(k, v); },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

}  // namespace hv::luau
