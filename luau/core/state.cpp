/*
 * Ties a lua_State to its VmState through the allocator's user data, for lookup, teardown and
 * nesting depth.
 */
#include "luau/core/state.h"

namespace hv::luau {

VmState::~VmState() {
  // Runs before members are destroyed, because closing frees blocks into their stores.
  if (L) lua_close(L);
}

VmState& state_of(lua_State* L) {
  void* ud = nullptr;
  lua_getallocf(L, &ud);
  return *static_cast<VmState*>(ud);
}

NativeDepth::NativeDepth(lua_State* L) : depth_(&state_of(L).native_depth) {
  // Checked before counting: a constructor that raises gets no destructor call to undo it.
  if (*depth_ >= kMaxNativeDepth) luaL_error(L, "C stack overflow");
  ++*depth_;
}
NativeDepth::~NativeDepth() { --*depth_; }

}  // namespace hv::luau
