#include "luau/core/value.h"

#include "luau/core/state.h"

namespace hv::luau {

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Nil: return "nil";
    case Kind::Boolean: return "boolean";
    case Kind::LightUserdata: return "lightuserdata";
    case Kind::Number: return "number";
    case Kind::Vector: return "vector";
    case Kind::String: return "string";
    case Kind::Table: return "table";
    case Kind::Function: return "function";
    case Kind::Thread: return "thread";
    case Kind::Userdata: return "userdata";
    case Kind::Buffer: return "buffer";
    case Kind::Error: return "error";
  }
  return "nil";
}

RefCell::~RefCell() {
  if (auto s = vm.lock(); s && s->L && ref != LUA_NOREF) luaL_unref(s->L, LUA_REGISTRYINDEX, ref);
}

Value Value::boolean(bool b) {
  Value v;
  v.kind_ = Kind::Boolean;
  v.bool_ = b;
  return v;
}
Value Value::number(double n) {
  Value v;
  v.kind_ = Kind::Number;
  v.number_ = n;
  return v;
}
Value Value::string(std::string_view s) {
  Value v;
  v.kind_ = Kind::String;
  v.string_ = std::string(s);
  return v;
}
Value Value::vector(Vec3 x) {
  Value v;
  v.kind_ = Kind::Vector;
  v.vector_ = x;
  return v;
}
Value Value::light(void* p) {
  Value v;
  v.kind_ = Kind::LightUserdata;
  v.light_ = p;
  return v;
}
Value Value::held(Kind kind, std::shared_ptr<RefCell> cell) {
  Value v;
  v.kind_ = kind;
  v.cell_ = std::move(cell);
  return v;
}

}  // namespace hv::luau
