#include "luau/vm/raw_walk.h"

#include "luau/core/state.h"

namespace hv::luau {

void raw_walk(Vm& vm, const Value& table, RawVisit visit, void* context) {
  if (table.kind() != Kind::Table) return;
  VmState& s = vm.state();
  lua_State* L = s.L;
  int top = lua_gettop(L);
  {
    LimitOff off(s);
    lua_checkstack(L, 6);
    vm.push(table);
    // A frozen table keeps its entries in a contents table of its own.
    lua_rawgeti(L, LUA_REGISTRYINDEX, s.frozen_ref);
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "c");
      lua_replace(L, top + 1);
    }
    lua_settop(L, top + 1);
  }
  // Every key handed back to lua_next is one it gave, so it cannot fail.
  lua_pushnil(L);
  while (lua_next(L, top + 1) != 0) {
    bool go_on;
    {
      LimitOff off(s);
      Value key = vm.value_at(-2);
      Value value = vm.value_at(-1);
      lua_pop(L, 1);
      go_on = visit(context, key, value);
    }
    if (!go_on) break;
  }
  lua_settop(L, top);
}

}  // namespace hv::luau
