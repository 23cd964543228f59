#pragma once
// A parsed or built JSON value. Numbers keep their JSON kind (non-negative
// integer, negative integer, or a number written with a fraction or exponent)
// because messages name them differently ("integer `5`", "floating point
// `5.0`"). Objects hold each key once, sorted by the bytes of their keys, as
// every JSON object this program builds or reads as a value does; an object
// made with Value::ordered_object() keeps the order in which members were added
// instead (for files written in declaration order).
//
// A Value is 16 bytes; strings of up to 8 bytes live inside it, everything
// else in one heap block per string, array or object.

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace hv::json {

enum class Kind : std::uint8_t { Null, Bool, PosInt, NegInt, Float, String, Array, Object };

// A JSON number with its kind: PosInt holds `u`, NegInt holds `i` (always
// below 0), Float holds `f`.
struct Number {
  Kind kind = Kind::PosInt;
  union {
    std::uint64_t u;
    std::int64_t i;
    double f;
  };
  Number() : u(0) {}
  static Number pos(std::uint64_t v) { Number n; n.kind = Kind::PosInt; n.u = v; return n; }
  static Number neg(std::int64_t v) { Number n; n.kind = Kind::NegInt; n.i = v; return n; }
  static Number real(double v) { Number n; n.kind = Kind::Float; n.f = v; return n; }
  double as_double() const;
  bool operator==(const Number& o) const;
};

struct Member;

class Value {
 public:
  Value() noexcept : kind_(Kind::Null), flags_(0), reserved_(0), size_(0), u_(0) {}
  Value(std::nullptr_t) noexcept : Value() {}
  Value(bool b) noexcept : Value() { kind_ = Kind::Bool; b_ = b; }
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I v) noexcept : Value() {
    if constexpr (std::is_signed_v<I>) {
      if (v < 0) {
        kind_ = Kind::NegInt;
        i_ = static_cast<std::int64_t>(v);
        return;
      }
    }
    kind_ = Kind::PosInt;
    u_ = static_cast<std::uint64_t>(v);
  }
  // A 32-bit float is held as the 64-bit float of exactly the same value.
  Value(float v) noexcept : Value(static_cast<double>(v)) {}
  Value(double v) noexcept : Value() { kind_ = Kind::Float; f_ = v; }
  Value(Number n) noexcept;
  Value(std::string_view s);
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(const std::string& s) : Value(std::string_view(s)) {}

  // A string of `size` bytes that `write(char*)` fills: a text held in
  // pieces becomes a value with one copy and none before it.
  template <class Write>
  static Value string_written(std::size_t size, Write&& write) {
    Value v = string_of_size(size);
    write(v.flags_ & kInline ? v.sso_ : v.str_);
    return v;
  }
  static Value array();
  static Value array(std::initializer_list<Value> items);
  static Value object();
  // An object that keeps members in the order they are added.
  static Value ordered_object();

  Value(const Value& other);
  Value(Value&& other) noexcept : Value() { steal(other); }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept;
  ~Value() { release(); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool is_bool() const { return kind_ == Kind::Bool; }
  bool is_number() const { return kind_ == Kind::PosInt || kind_ == Kind::NegInt || kind_ == Kind::Float; }
  bool is_integer() const { return kind_ == Kind::PosInt || kind_ == Kind::NegInt; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_array() const { return kind_ == Kind::Array; }
  bool is_object() const { return kind_ == Kind::Object; }
  bool keeps_insertion_order() const { return (flags_ & kOrdered) != 0; }

  // Accessors assume the kind was checked; they return a neutral value
  // otherwise (false, 0, "", empty span).
  bool as_bool() const { return kind_ == Kind::Bool && b_; }
  Number number() const;
  double as_double() const { return number().as_double(); }
  std::string_view as_string() const;

  // Arrays and objects: element or member count; 0 for anything else.
  std::size_t size() const { return (kind_ == Kind::Array || kind_ == Kind::Object) ? size_ : 0; }
  bool empty() const { return size() == 0; }

  std::span<const Value> items() const;
  std::span<Value> items();
  template <std::integral I>
  const Value& operator[](I i) const {
    return items()[static_cast<std::size_t>(i)];
  }
  template <std::integral I>
  Value& operator[](I i) {
    return items()[static_cast<std::size_t>(i)];
  }
  // Appends to an array (a value of any other kind becomes an empty array
  // first).
  Value& push_back(Value v);

  std::span<const Member> members() const;
  std::span<Member> members();
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // The member under `key`, added as null when missing (a value of any other
  // kind becomes an empty object first).
  Value& operator[](std::string_view key);
  Value& operator[](const char* key) { return (*this)[std::string_view(key)]; }
  Value& set(std::string_view key, Value v);
  bool erase(std::string_view key);

  bool operator==(const Value& other) const;

 private:
  friend struct ValueBuilder;
  static constexpr std::uint8_t kInline = 1;
  static constexpr std::uint8_t kOrdered = 2;

  static Value string_of_size(std::size_t size);
  void release() noexcept;
  void steal(Value& other) noexcept;
  void reserve_items(std::size_t cap);
  void reserve_members(std::size_t cap);
  std::size_t capacity() const;

  Kind kind_;
  std::uint8_t flags_;
  std::uint16_t reserved_;
  std::uint32_t size_;
  union {
    bool b_;
    std::uint64_t u_;
    std::int64_t i_;
    double f_;
    char* str_;
    Value* arr_;
    Member* obj_;
    char sso_[8];
  };
};

struct Member {
  Value key;  // always a string
  Value value;
  std::string_view name() const { return key.as_string(); }
  bool operator==(const Member&) const = default;
};

// The text of member `key` of `object` when it is there and is a string;
// `fallback` when `object` is no object, lacks the member or holds another
// kind there. For replies whose missing texts count as empty.
std::string string_member(const Value& object, std::string_view key, std::string_view fallback = {});

// Used by the text reader to hand over finished arrays and objects without
// copying them again.
struct ValueBuilder {
  static Value array_from(Value* items, std::size_t n);
  // Sorts members by key; of equal keys the later one stays.
  static Value object_from(Member* members, std::size_t n);
};

}  // namespace hv::json
