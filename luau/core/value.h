#pragma once
// Script values as native code holds them. Numbers, booleans, strings and
// vectors are copied out; tables, functions, threads, userdata, buffers and
// error values stay in the VM and are held through a registry reference
// that is released when the last copy of the Value goes away.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hv::luau {

struct VmState;

enum class Kind : uint8_t {
  Nil,
  Boolean,
  LightUserdata,
  Number,
  Vector,
  String,
  Table,
  Function,
  Thread,
  Userdata,
  Buffer,
  Error,  // an error value raised by a native function
};

// Luau's type name of a kind ("nil", "number", "vector", "buffer"...);
// "error" for error values.
std::string_view kind_name(Kind kind);

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

// A registry reference; shared by copies of a Value.
struct RefCell {
  std::weak_ptr<VmState> vm;
  int ref = -1;
  ~RefCell();
};

class Value {
 public:
  Value() = default;
  static Value nil() { return Value(); }
  static Value boolean(bool b);
  static Value number(double n);
  static Value string(std::string_view s);
  static Value vector(Vec3 v);
  static Value light(void* p);

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::Nil; }
  // Truthiness as scripts see it: everything but nil and false.
  bool truthy() const { return !(kind_ == Kind::Nil || (kind_ == Kind::Boolean && !bool_)); }

  bool as_bool() const { return bool_; }
  double as_number() const { return number_; }
  const std::string& as_string() const { return string_; }
  Vec3 as_vector() const { return vector_; }
  void* as_light() const { return light_; }

  // For values held in the VM: their registry reference.
  const std::shared_ptr<RefCell>& cell() const { return cell_; }

  // Construction from a registry reference; used by the VM.
  static Value held(Kind kind, std::shared_ptr<RefCell> cell);

 private:
  Kind kind_ = Kind::Nil;
  bool bool_ = false;
  double number_ = 0;
  Vec3 vector_;
  void* light_ = nullptr;
  std::string string_;
  std::shared_ptr<RefCell> cell_;
};

}  // namespace hv::luau
