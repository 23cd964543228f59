#include "json/value/value.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace hv::json {
namespace {

// Arrays and objects live in one block: an 8-byte capacity, then the elements.
template <class E>
E* allocate_block(std::size_t cap) {
  void* raw = ::operator new(8 + cap * sizeof(E));
  *static_cast<std::uint64_t*>(raw) = cap;
  return reinterpret_cast<E*>(static_cast<char*>(raw) + 8);
}

template <class E>
void free_block(E* first) {
  if (first) ::operator delete(reinterpret_cast<char*>(first) - 8);
}

template <class E>
std::uint64_t block_capacity(const E* first) {
  return first ? *reinterpret_cast<const std::uint64_t*>(reinterpret_cast<const char*>(first) - 8) : 0;
}

bool key_less(const Member& a, const Member& b) { return a.name() < b.name(); }

// Stable: equal keys keep their written order, so the last one can win.
void sort_members(Member* m, std::size_t n) {
  if (n < 2) return;
  bool sorted = true;
  for (std::size_t i = 1; i < n; ++i) {
    if (m[i].name() < m[i - 1].name()) {
      sorted = false;
      break;
    }
  }
  if (sorted) return;
  if (n <= 24) {
    for (std::size_t i = 1; i < n; ++i) {
      if (!(m[i].name() < m[i - 1].name())) continue;
      Member tmp = std::move(m[i]);
      std::size_t j = i;
      while (j > 0 && tmp.name() < m[j - 1].name()) {
        m[j] = std::move(m[j - 1]);
        --j;
      }
      m[j] = std::move(tmp);
    }
    return;
  }
  std::stable_sort(m, m + n, key_less);
}

// After sorting, keeps the last of each run of equal keys; returns the count.
std::size_t drop_repeated(Member* m, std::size_t n) {
  if (n < 2) return n;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 1 < n && m[i].name() == m[i + 1].name()) continue;
    if (out != i) m[out] = std::move(m[i]);
    ++out;
  }
  for (std::size_t i = out; i < n; ++i) m[i].~Member();
  return out;
}

}  // namespace

double Number::as_double() const {
  switch (kind) {
    case Kind::PosInt: return static_cast<double>(u);
    case Kind::NegInt: return static_cast<double>(i);
    default: return f;
  }
}

bool Number::operator==(const Number& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::PosInt: return u == o.u;
    case Kind::NegInt: return i == o.i;
    default: return f == o.f;
  }
}

Value::Value(Number n) noexcept : Value() {
  kind_ = n.kind;
  u_ = n.u;
}

Value Value::string_of_size(std::size_t size) {
  Value v;
  v.kind_ = Kind::String;
  v.size_ = static_cast<std::uint32_t>(size);
  if (size <= sizeof v.sso_) v.flags_ = kInline;
  else v.str_ = static_cast<char*>(::operator new(size));
  return v;
}

Value::Value(std::string_view s) : Value() {
  kind_ = Kind::String;
  size_ = static_cast<std::uint32_t>(s.size());
  if (s.size() <= sizeof sso_) {
    flags_ = kInline;
    if (!s.empty()) std::memcpy(sso_, s.data(), s.size());
  } else {
    str_ = static_cast<char*>(::operator new(s.size()));
    std::memcpy(str_, s.data(), s.size());
  }
}

Value Value::array() {
  Value v;
  v.kind_ = Kind::Array;
  v.arr_ = nullptr;
  return v;
}

Value Value::array(std::initializer_list<Value> items) {
  Value v = array();
  v.reserve_items(items.size());
  for (const Value& item : items) v.push_back(item);
  return v;
}

Value Value::object() {
  Value v;
  v.kind_ = Kind::Object;
  v.obj_ = nullptr;
  return v;
}

Value Value::ordered_object() {
  Value v = object();
  v.flags_ = kOrdered;
  return v;
}

Value::Value(const Value& other) : Value() {
  switch (other.kind_) {
    case Kind::String:
      kind_ = Kind::String;
      size_ = other.size_;
      flags_ = other.flags_ & kInline;
      if (flags_ & kInline) {
        std::memcpy(sso_, other.sso_, sizeof sso_);
      } else {
        str_ = static_cast<char*>(::operator new(size_));
        std::memcpy(str_, other.str_, size_);
      }
      return;
    case Kind::Array: {
      kind_ = Kind::Array;
      arr_ = nullptr;
      reserve_items(other.size_);
      for (std::uint32_t i = 0; i < other.size_; ++i) new (&arr_[i]) Value(other.arr_[i]);
      size_ = other.size_;
      return;
    }
    case Kind::Object: {
      kind_ = Kind::Object;
      flags_ = other.flags_;
      obj_ = nullptr;
      reserve_members(other.size_);
      for (std::uint32_t i = 0; i < other.size_; ++i) new (&obj_[i]) Member(other.obj_[i]);
      size_ = other.size_;
      return;
    }
    default:
      kind_ = other.kind_;
      u_ = other.u_;
      return;
  }
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    Value copy(other);
    release();
    steal(copy);
  }
  return *this;
}

Value& Value::operator=(Value&& other) noexcept {
  if (this != &other) {
    release();
    steal(other);
  }
  return *this;
}

void Value::steal(Value& other) noexcept {
  std::memcpy(static_cast<void*>(this), &other, sizeof(Value));
  other.kind_ = Kind::Null;
  other.flags_ = 0;
  other.size_ = 0;
  other.u_ = 0;
}

void Value::release() noexcept {
  switch (kind_) {
    case Kind::String:
      if (!(flags_ & kInline)) ::operator delete(str_);
      break;
    case Kind::Array:
      for (std::uint32_t i = 0; i < size_; ++i) arr_[i].~Value();
      free_block(arr_);
      break;
    case Kind::Object:
      for (std::uint32_t i = 0; i < size_; ++i) obj_[i].~Member();
      free_block(obj_);
      break;
    default:
      break;
  }
  kind_ = Kind::Null;
  flags_ = 0;
  size_ = 0;
  u_ = 0;
}

std::size_t Value::capacity() const {
  if (kind_ == Kind::Array) return block_capacity(arr_);
  if (kind_ == Kind::Object) return block_capacity(obj_);
  return 0;
}

void Value::reserve_items(std::size_t cap) {
  if (cap <= block_capacity(arr_)) return;
  Value* fresh = allocate_block<Value>(cap);
  for (std::uint32_t i = 0; i < size_; ++i) {
    new (&fresh[i]) Value(std::move(arr_[i]));
    arr_[i].~Value();
  }
  free_block(arr_);
  arr_ = fresh;
}

void Value::reserve_members(std::size_t cap) {
  if (cap <= block_capacity(obj_)) return;
  Member* fresh = allocate_block<Member>(cap);
  for (std::uint32_t i = 0; i < size_; ++i) {
    new (&fresh[i]) Member(std::move(obj_[i]));
    obj_[i].~Member();
  }
  free_block(obj_);
  obj_ = fresh;
}

Number Value::number() const {
  Number n;
  if (is_number()) {
    n.kind = kind_;
    n.u = u_;
  }
  return n;
}

std::string_view Value::as_string() const {
  if (kind_ != Kind::String) return {};
  if (flags_ & kInline) return {sso_, size_};
  return {str_, size_};
}

std::span<const Value> Value::items() const {
  if (kind_ != Kind::Array || size_ == 0) return {};
  return {arr_, size_};
}

std::span<Value> Value::items() {
  if (kind_ != Kind::Array || size_ == 0) return {};
  return {arr_, size_};
}

Value& Value::push_back(Value v) {
  // Any other kind would have its payload read as an element block.
  if (kind_ != Kind::Array) *this = array();
  if (size_ == capacity()) reserve_items(size_ < 4 ? 4 : std::size_t{size_} * 2);
  new (&arr_[size_]) Value(std::move(v));
  return arr_[size_++];
}

std::span<const Member> Value::members() const {
  if (kind_ != Kind::Object || size_ == 0) return {};
  return {obj_, size_};
}

std::span<Member> Value::members() {
  if (kind_ != Kind::Object || size_ == 0) return {};
  return {obj_, size_};
}

const Value* Value::find(std::string_view key) const {
  return const_cast<Value*>(this)->find(key);
}

Value* Value::find(std::string_view key) {
  if (kind_ != Kind::Object) return nullptr;
  if (flags_ & kOrdered) {
    for (std::uint32_t i = 0; i < size_; ++i) {
      if (obj_[i].name() == key) return &obj_[i].value;
    }
    return nullptr;
  }
  Member* first = obj_;
  Member* last = obj_ + size_;
  Member* it = std::lower_bound(first, last, key,
                                [](const Member& m, std::string_view k) { return m.name() < k; });
  if (it != last && it->name() == key) return &it->value;
  return nullptr;
}

Value& Value::operator[](std::string_view key) {
  if (Value* found = find(key)) return *found;
  return set(key, Value());
}

Value& Value::set(std::string_view key, Value v) {
  // Any other kind would have its payload read as a member block.
  if (kind_ != Kind::Object) {
    Value name(key);  // `key` may live inside this value
    *this = object();
    return set(name.as_string(), std::move(v));
  }
  if (Value* found = find(key)) {
    *found = std::move(v);
    return *found;
  }
  // Copied first: `key` may point into this object's own members.
  Value name(key);
  std::size_t at = size_;
  if (!(flags_ & kOrdered)) {
    Member* it = std::lower_bound(obj_, obj_ + size_, key,
                                  [](const Member& m, std::string_view k) { return m.name() < k; });
    at = static_cast<std::size_t>(it - obj_);
  }
  if (size_ == capacity()) reserve_members(size_ < 4 ? 4 : std::size_t{size_} * 2);
  if (at == size_) {
    new (&obj_[size_]) Member{std::move(name), std::move(v)};
  } else {
    new (&obj_[size_]) Member(std::move(obj_[size_ - 1]));
    for (std::size_t i = size_ - 1; i > at; --i) obj_[i] = std::move(obj_[i - 1]);
    obj_[at] = Member{std::move(name), std::move(v)};
  }
  ++size_;
  return obj_[at].value;
}

bool Value::erase(std::string_view key) {
  if (kind_ != Kind::Object) return false;
  std::size_t at = 0;
  while (at < size_ && obj_[at].name() != key) ++at;
  if (at == size_) return false;
  for (std::size_t i = at; i + 1 < size_; ++i) obj_[i] = std::move(obj_[i + 1]);
  obj_[size_ - 1].~Member();
  --size_;
  return true;
}

bool Value::operator==(const Value& other) const {
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return b_ == other.b_;
    case Kind::PosInt: return u_ == other.u_;
    case Kind::NegInt: return i_ == other.i_;
    case Kind::Float: return f_ == other.f_;
    case Kind::String: return as_string() == other.as_string();
    case Kind::Array: {
      if (size_ != other.size_) return false;
      for (std::uint32_t i = 0; i < size_; ++i) {
        if (!(arr_[i] == other.arr_[i])) return false;
      }
      return true;
    }
    case Kind::Object: {
      if (size_ != other.size_) return false;
      for (std::uint32_t i = 0; i < size_; ++i) {
        if (!(obj_[i] == other.obj_[i])) return false;
      }
      return true;
    }
  }
  return false;
}

Value ValueBuilder::array_from(Value* items, std::size_t n) {
  Value v = Value::array();
  if (n == 0) return v;
  v.arr_ = allocate_block<Value>(n);
  for (std::size_t i = 0; i < n; ++i) new (&v.arr_[i]) Value(std::move(items[i]));
  v.size_ = static_cast<std::uint32_t>(n);
  return v;
}

Value ValueBuilder::object_from(Member* members, std::size_t n) {
  Value v = Value::object();
  if (n == 0) return v;
  v.obj_ = allocate_block<Member>(n);
  for (std::size_t i = 0; i < n; ++i) new (&v.obj_[i]) Member(std::move(members[i]));
  sort_members(v.obj_, n);
  v.size_ = static_cast<std::uint32_t>(drop_repeated(v.obj_, n));
  return v;
}

std::string string_member(const Value& object, std::string_view key, std::string_view fallback) {
  const Value* m = object.find(key);
  return std::string(m && m->is_string() ? m->as_string() : fallback);
}

}  // namespace hv::json
