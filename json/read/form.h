#pragma once
// Describing a JSON form once and getting its readers and writer from it.
//
// A Form<T> says how a T looks in JSON. Plain types have theirs already
// (bool, std::string, float, double, the integer types, json::Value,
// std::optional, std::vector, std::map<std::string, U>, std::array<U, N>);
// a record type gets one from a table of its fields:
//
//   struct EffectEntry {
//     std::string name;
//     std::optional<double> left;
//     std::optional<std::uint32_t> stacks;
//   };
//
//   // in the header, beside the struct:
//   hv::json::Form<EffectEntry> json_form(hv::json::Tag<EffectEntry>);
//
//   // in the .cpp:
//   hv::json::Form<EffectEntry> json_form(hv::json::Tag<EffectEntry>) {
//     static const auto form = hv::json::record<EffectEntry>("EffectEntry", {
//         {"name", &EffectEntry::name, hv::json::required},
//         {"left", &EffectEntry::left},
//         {"stacks", &EffectEntry::stacks},
//     });
//     return form;
//   }
//
// Then json::read<EffectEntry>(value), json::read_text<EffectEntry>(text),
// json::to_value(entry) and json::to_text(entry) (json/read/read.h) work, and
// so does every record, list or map that holds an EffectEntry.
//
// Field rules, from the member's type and the options given:
// - std::optional<U>: may be absent; a missing key or null leaves it empty.
// - hv::json::required: a missing key fails with "missing field `<key>`".
// - anything else has a default, the value the struct's initializer gives: a
//   missing key keeps it, null is a type error, unless the field is marked
//   hv::json::null_keeps_default.
// - hv::json::needed_in_array: a positional array must reach the field even
//   though an object may leave it out (null stands for an empty optional).
// - a Form<M> (or Form<U> for std::optional<U>) replaces the default form,
//   for example hv::json::usize() or a hand-written converter.
// Records are read from an object or, unless RecordOptions says otherwise, a
// positional array of their field values in declaration order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/value/scalar.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::json {

class TextReader;
struct Failure;
enum class Dialect : unsigned char;

template <class T>
struct Tag {};

// Where a reader is and how it words things; handed down the forms.
struct ReadContext {
  Failure& failure;
  Dialect dialect;
  // Set while an untagged form tries its alternatives: no message is built.
  bool quiet = false;
  bool fail(std::string message);
};

// The type-erased form. Readers return false after recording the message in
// the context (or the text reader's failure, which is the same).
class FormBase {
 public:
  explicit FormBase(std::string expecting) : expecting_(std::move(expecting)) {}
  FormBase(const FormBase&) = delete;
  FormBase& operator=(const FormBase&) = delete;
  virtual ~FormBase() = default;

  virtual bool read(const Value& in, void* out, ReadContext& cx) const = 0;
  // Default: reads the whole value, then read(); a failure points just after
  // the value.
  virtual bool read_text(TextReader& in, void* out, ReadContext& cx) const;
  virtual Value write(const void* in) const = 0;
  // True when a field holding `in` is left out when written (empty optional).
  virtual bool absent(const void* in) const;
  // What messages say this form expects: "f32", "struct NavField", ...
  const std::string& expecting() const { return expecting_; }

 protected:
  std::string expecting_;
};

template <class T>
class Form {
 public:
  Form() = default;
  explicit Form(const FormBase* base) : base_(base) {}
  const FormBase* base() const { return base_; }

 private:
  const FormBase* base_ = nullptr;
};

template <class T>
Form<T> form_of();

// ---- Built-in forms -------------------------------------------------------

Form<bool> boolean();            // "a boolean"
Form<std::string> string();      // "a string"
Form<float> f32();               // any number, nearest 32-bit float
Form<double> f64();              // any number
Form<std::uint32_t> u32();       // integers 0 to 4294967295 only
Form<std::uint64_t> u64();
Form<std::uint64_t> usize();     // as u64, named "usize" in messages
Form<std::int32_t> i32();
Form<std::int64_t> i64();
Form<Value> any();               // any JSON value, kept as it is

namespace detail {

struct FieldSpec {
  std::string_view key;
  std::size_t offset = 0;
  const FormBase* form = nullptr;
  const FormBase* (*resolve)() = nullptr;  // looked up at first use
  bool required = false;
  bool null_keeps_default = false;
  bool needed_in_array = false;
};

// Keeps a form alive for the rest of the program and returns it.
const FormBase* keep(std::unique_ptr<FormBase> form);

template <class T>
inline constexpr bool is_optional = false;
template <class U>
inline constexpr bool is_optional<std::optional<U>> = true;
template <class T>
inline constexpr bool is_vector = false;
template <class U, class A>
inline constexpr bool is_vector<std::vector<U, A>> = true;
template <class T>
inline constexpr bool is_string_map = false;
template <class U, class C, class A>
inline constexpr bool is_string_map<std::map<std::string, U, C, A>> = true;
template <class T>
inline constexpr bool is_array = false;
template <class U, std::size_t N>
inline constexpr bool is_array<std::array<U, N>> = true;
template <class T>
inline constexpr bool is_entries = false;
template <class U, class A>
inline constexpr bool is_entries<std::vector<std::pair<std::string, U>, A>> = true;
template <class>
inline constexpr bool always_false = false;
template <class T>
inline constexpr bool is_form = false;
template <class U>
inline constexpr bool is_form<Form<U>> = true;

template <class M>
const FormBase* resolve_form() {
  return form_of<M>().base();
}

template <class T, class M>
std::size_t offset_of(M T::*member) {
  // The address of a member of an object that is never built: the usual way
  // to turn a member pointer into an offset.
  alignas(T) static unsigned char storage[sizeof(T)];
  const T* probe = reinterpret_cast<const T*>(storage);
  return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(probe->*member)) - storage);
}

}  // namespace detail

// ---- Records --------------------------------------------------------------

struct Required {};
inline constexpr Required required{};
struct NullKeepsDefault {};
inline constexpr NullKeepsDefault null_keeps_default{};
struct NeededInArray {};
inline constexpr NeededInArray needed_in_array{};

struct RecordOptions {
  bool positional = true;          // also read from an array of field values
  bool ignore_unknown = false;     // skip unknown keys instead of refusing them
  bool absent_as_null = false;     // writer: empty optional fields as null, not left out
  bool declaration_order = false;  // writer: fields in table order, not key order
  bool variant = false;            // named "struct variant <name>" in messages
};

template <class T>
class Field {
 public:
  template <class M, class... Opts>
  Field(std::string_view key, M T::*member, const Opts&... opts) {
    spec_.key = key;
    spec_.offset = detail::offset_of(member);
    (apply<M>(opts), ...);
    if constexpr (!(detail::is_form<Opts> || ...)) spec_.resolve = &detail::resolve_form<M>;
  }
  const detail::FieldSpec& spec() const { return spec_; }

 private:
  template <class M>
  void apply(Required) { spec_.required = true; }
  template <class M>
  void apply(NullKeepsDefault) { spec_.null_keeps_default = true; }
  template <class M>
  void apply(NeededInArray) { spec_.needed_in_array = true; }
  template <class M, class F>
  void apply(const Form<F>& form);

  detail::FieldSpec spec_;
};

namespace detail {
const FormBase* make_record(std::string_view name, std::vector<FieldSpec> fields, RecordOptions options);
}

// A record read from an object of its fields (or their positional array).
// `name` appears in messages: "struct <name>", "struct <name> with 3 elements".
// The table may also be put together at run time, from parts declared apart.
template <class T>
Form<T> record(std::string_view name, std::span<const Field<T>> fields, RecordOptions options = {}) {
  static_assert(std::is_default_constructible_v<T>, "records are read into a default-constructed value");
  std::vector<detail::FieldSpec> specs;
  specs.reserve(fields.size());
  for (const Field<T>& f : fields) specs.push_back(f.spec());
  return Form<T>(detail::make_record(name, std::move(specs), options));
}
template <class T>
Form<T> record(std::string_view name, std::initializer_list<Field<T>> fields, RecordOptions options = {}) {
  return record<T>(name, std::span<const Field<T>>(fields.begin(), fields.size()), options);
}

// ---- Containers -----------------------------------------------------------

namespace detail {

class OptionalBase : public FormBase {
 public:
  explicit OptionalBase(const FormBase* inner);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;
  bool absent(const void* in) const override { return get(in) == nullptr; }

 protected:
  virtual void* emplace(void* out) const = 0;
  virtual void reset(void* out) const = 0;
  virtual const void* get(const void* in) const = 0;
  const FormBase* inner_;
};

template <class U>
class OptionalImpl final : public OptionalBase {
 public:
  using OptionalBase::OptionalBase;

 private:
  using O = std::optional<U>;
  void* emplace(void* out) const override { return &static_cast<O*>(out)->emplace(); }
  void reset(void* out) const override { static_cast<O*>(out)->reset(); }
  const void* get(const void* in) const override {
    const O* o = static_cast<const O*>(in);
    return o->has_value() ? &**o : nullptr;
  }
};

class SequenceBase : public FormBase {
 public:
  SequenceBase(const FormBase* inner, std::string expecting);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;

 protected:
  virtual void clear(void* out) const = 0;
  virtual void* append(void* out) const = 0;
  virtual std::size_t size(const void* in) const = 0;
  virtual const void* at(const void* in, std::size_t i) const = 0;
  const FormBase* inner_;
};

template <class U>
class SequenceImpl final : public SequenceBase {
 public:
  using SequenceBase::SequenceBase;

 private:
  using V = std::vector<U>;
  void clear(void* out) const override { static_cast<V*>(out)->clear(); }
  void* append(void* out) const override { return &static_cast<V*>(out)->emplace_back(); }
  std::size_t size(const void* in) const override { return static_cast<const V*>(in)->size(); }
  const void* at(const void* in, std::size_t i) const override { return &(*static_cast<const V*>(in))[i]; }
};

class FixedBase : public FormBase {
 public:
  FixedBase(const FormBase* inner, std::size_t count);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;

 protected:
  virtual void* at(void* out, std::size_t i) const = 0;
  virtual const void* at(const void* in, std::size_t i) const = 0;
  const FormBase* inner_;
  std::size_t count_;
};

template <class U, std::size_t N>
class FixedImpl final : public FixedBase {
 public:
  explicit FixedImpl(const FormBase* inner) : FixedBase(inner, N) {}

 private:
  using A = std::array<U, N>;
  void* at(void* out, std::size_t i) const override { return &(*static_cast<A*>(out))[i]; }
  const void* at(const void* in, std::size_t i) const override { return &(*static_cast<const A*>(in))[i]; }
};

class MapBase : public FormBase {
 public:
  // With `repeats_refused`, a key written twice in a text is an error;
  // otherwise the last one wins.
  MapBase(const FormBase* inner, std::string expecting, bool repeats_refused = false);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;

 protected:
  virtual void clear(void* out) const = 0;
  // A fresh value under `key`.
  virtual void* slot(void* out, std::string_view key) const = 0;
  const FormBase* inner_;

 private:
  bool repeats_refused_;
};

template <class U>
class MapImpl final : public MapBase {
 public:
  using MapBase::MapBase;
  Value write(const void* in) const override {
    Value obj = Value::object();
    for (const auto& [key, value] : *static_cast<const M*>(in)) obj.set(key, inner_->write(&value));
    return obj;
  }

 private:
  using M = std::map<std::string, U>;
  void clear(void* out) const override { static_cast<M*>(out)->clear(); }
  void* slot(void* out, std::string_view key) const override {
    U& v = (*static_cast<M*>(out))[std::string(key)];
    v = U{};
    return &v;
  }
};

// The same object kept as entries in written order, where a repeated key
// is an error.
class EntriesBase : public MapBase {
 public:
  EntriesBase(const FormBase* inner, std::string expecting);
  Value write(const void* in) const override;

 protected:
  virtual std::size_t size(const void* in) const = 0;
  virtual std::string_view key_at(const void* in, std::size_t i) const = 0;
  virtual const void* value_at(const void* in, std::size_t i) const = 0;
};

template <class U>
class EntriesImpl final : public EntriesBase {
 public:
  using EntriesBase::EntriesBase;

 private:
  using V = std::vector<std::pair<std::string, U>>;
  void clear(void* out) const override { static_cast<V*>(out)->clear(); }
  void* slot(void* out, std::string_view key) const override {
    return &static_cast<V*>(out)->emplace_back(std::string(key), U{}).second;
  }
  std::size_t size(const void* in) const override { return static_cast<const V*>(in)->size(); }
  std::string_view key_at(const void* in, std::size_t i) const override {
    return (*static_cast<const V*>(in))[i].first;
  }
  const void* value_at(const void* in, std::size_t i) const override {
    return &(*static_cast<const V*>(in))[i].second;
  }
};

}  // namespace detail

// Wrappers that build a form from another one. The expecting text replaces
// "a sequence" / "a map" in type messages where a format words it otherwise.
template <class U>
Form<std::optional<U>> optional(Form<U> inner) {
  return Form<std::optional<U>>(detail::keep(std::make_unique<detail::OptionalImpl<U>>(inner.base())));
}

template <class U>
Form<std::vector<U>> sequence(Form<U> inner, std::string expecting = "a sequence") {
  return Form<std::vector<U>>(
      detail::keep(std::make_unique<detail::SequenceImpl<U>>(inner.base(), std::move(expecting))));
}

// An array of exactly N values: "an array of length N".
template <class U, std::size_t N>
Form<std::array<U, N>> fixed_array(Form<U> inner) {
  return Form<std::array<U, N>>(detail::keep(std::make_unique<detail::FixedImpl<U, N>>(inner.base())));
}

// An object of free names, held ordered by name; a repeated name keeps its
// last value.
template <class U>
Form<std::map<std::string, U>> map(Form<U> inner, std::string expecting = "a map") {
  return Form<std::map<std::string, U>>(
      detail::keep(std::make_unique<detail::MapImpl<U>>(inner.base(), std::move(expecting))));
}

// An object of free names kept in written order. From text a name given twice
// fails with "duplicate key \"<name>\""; a parsed value holds each name once,
// in key order.
template <class U>
Form<std::vector<std::pair<std::string, U>>> entries(Form<U> inner, std::string expecting = "a map") {
  return Form<std::vector<std::pair<std::string, U>>>(
      detail::keep(std::make_unique<detail::EntriesImpl<U>>(inner.base(), std::move(expecting))));
}

// ---- Choices --------------------------------------------------------------

namespace detail {

class UntaggedBase : public FormBase {
 public:
  UntaggedBase(std::string_view name, std::vector<const FormBase*> alternatives);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;

 protected:
  virtual void* emplace(void* out, std::size_t i) const = 0;
  virtual std::size_t index(const void* in) const = 0;
  virtual const void* get(const void* in) const = 0;
  std::string name_;
  std::vector<const FormBase*> alternatives_;
};

template <class V, std::size_t... I>
void* emplace_alternative(V& v, std::size_t i, std::index_sequence<I...>) {
  void* out = nullptr;
  ((i == I ? (out = &v.template emplace<I>(), 0) : 0), ...);
  return out;
}

template <class V, std::size_t... I>
const void* get_alternative(const V& v, std::index_sequence<I...>) {
  const void* out = nullptr;
  ((v.index() == I ? (out = &std::get<I>(v), 0) : 0), ...);
  return out;
}

// Reaches the alternatives of the variant `V` for a form that reads one of
// several shapes (`UntaggedBase`, `TaggedBase`).
template <class Base, class V>
class VariantImpl final : public Base {
 public:
  using Base::Base;

 private:
  static constexpr auto kSeq = std::make_index_sequence<std::variant_size_v<V>>{};
  void* emplace(void* out, std::size_t i) const override {
    return emplace_alternative(*static_cast<V*>(out), i, kSeq);
  }
  std::size_t index(const void* in) const override { return static_cast<const V*>(in)->index(); }
  const void* get(const void* in) const override { return get_alternative(*static_cast<const V*>(in), kSeq); }
};

template <class V>
using UntaggedImpl = VariantImpl<UntaggedBase, V>;

template <class V, std::size_t... I>
std::vector<const FormBase*> alternative_forms(std::index_sequence<I...>) {
  return {form_of<std::variant_alternative_t<I, V>>().base()...};
}

class EnumBase : public FormBase {
 public:
  EnumBase(std::string_view name, std::vector<std::string_view> names, std::vector<std::int64_t> values);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;

 protected:
  virtual void set(void* out, std::int64_t v) const = 0;
  virtual std::int64_t get(const void* in) const = 0;
  std::vector<std::string> names_;
  std::vector<std::string_view> views_;
  std::vector<std::int64_t> values_;
};

template <class E>
class EnumImpl final : public EnumBase {
 public:
  using EnumBase::EnumBase;

 private:
  void set(void* out, std::int64_t v) const override { *static_cast<E*>(out) = static_cast<E>(v); }
  std::int64_t get(const void* in) const override { return static_cast<std::int64_t>(*static_cast<const E*>(in)); }
};

class TaggedBase : public FormBase {
 public:
  TaggedBase(std::string_view name, std::string_view tag, std::vector<std::string_view> names,
             std::vector<const FormBase*> records);
  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;

 protected:
  virtual void* emplace(void* out, std::size_t i) const = 0;
  virtual std::size_t index(const void* in) const = 0;
  virtual const void* get(const void* in) const = 0;

 private:
  bool variant_of(const Scalar& s, std::size_t& index, ReadContext& cx) const;
  std::string tag_;
  std::vector<std::string> names_;
  std::vector<std::string_view> views_;
  std::vector<const FormBase*> records_;  // one record form per variant, in order
};

template <class V>
using TaggedImpl = VariantImpl<TaggedBase, V>;

template <class T>
class CustomImpl final : public FormBase {
 public:
  CustomImpl(std::string expecting, Result<T> (*reader)(const Value&), Value (*writer)(const T&))
      : FormBase(std::move(expecting)), reader_(reader), writer_(writer) {}
  bool read(const Value& in, void* out, ReadContext& cx) const override {
    Result<T> r = reader_(in);
    if (!r) return cx.fail(std::move(r.error().message));
    *static_cast<T*>(out) = std::move(*r);
    return true;
  }
  Value write(const void* in) const override { return writer_(*static_cast<const T*>(in)); }

 private:
  Result<T> (*reader_)(const Value&);
  Value (*writer_)(const T&);
};

}  // namespace detail

// A value of several forms (a std::variant), tried in the variant's order
// with the alternatives' own forms; when none reads: "data did not match any
// variant of untagged enum <name>".
template <class V>
Form<V> untagged(std::string_view name) {
  constexpr auto seq = std::make_index_sequence<std::variant_size_v<V>>{};
  return Form<V>(detail::keep(std::make_unique<detail::UntaggedImpl<V>>(name, detail::alternative_forms<V>(seq))));
}

// The same with the alternatives' forms given, one per variant alternative.
template <class V>
Form<V> untagged(std::string_view name, std::vector<const FormBase*> alternatives) {
  return Form<V>(detail::keep(std::make_unique<detail::UntaggedImpl<V>>(name, std::move(alternatives))));
}

// A name from a closed set, as a string or as {"<name>": null}. Unknown names
// fail with "unknown variant `x`, expected one of `a`, `b`, ...".
template <class E>
Form<E> unit_enum(std::string_view name, std::initializer_list<std::pair<std::string_view, E>> names) {
  std::vector<std::string_view> n;
  std::vector<std::int64_t> v;
  for (const auto& [text, value] : names) {
    n.push_back(text);
    v.push_back(static_cast<std::int64_t>(value));
  }
  return Form<E>(detail::keep(std::make_unique<detail::EnumImpl<E>>(name, std::move(n), std::move(v))));
}

// One variant of an internally tagged choice: its tag name and record form.
template <class V>
struct Variant {
  template <class A>
  Variant(std::string_view name_, Form<A> form_) : name(name_), form(form_.base()) {
    static_assert(std::is_same_v<std::variant_alternative_t<index_of<A>(), V>, A>);
  }
  template <class A, std::size_t I = 0>
  static constexpr std::size_t index_of() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, V>, A>) {
      return I;
    } else {
      return index_of<A, I + 1>();
    }
  }
  std::string_view name;
  const FormBase* form;
};

// A choice whose kind is named by a member (`tag`) of its object, or by the
// first element of its positional array, and whose other members are the
// fields of that kind's record. The records are read as held-aside values:
// null is named "unit value" and a too-long array "expected <n> elements in
// sequence". Give the variants in the std::variant's order; name each record
// with RecordOptions{.variant = true} ("struct variant FeatureDesc::Hill").
template <class V>
Form<V> tagged(std::string_view name, std::string_view tag, std::initializer_list<Variant<V>> variants) {
  std::vector<std::string_view> names;
  std::vector<const FormBase*> records;
  for (const Variant<V>& v : variants) {
    names.push_back(v.name);
    records.push_back(v.form);
  }
  return Form<V>(
      detail::keep(std::make_unique<detail::TaggedImpl<V>>(name, tag, std::move(names), std::move(records))));
}

// A hand-written converter: `reader` takes the value and returns the result or
// an error whose message is passed on unchanged; from text, the value is read
// whole first and a failure points just after it. `expecting` names the form
// where an enclosing message needs it.
template <class T>
Form<T> custom(std::string expecting, Result<T> (*reader)(const Value&), Value (*writer)(const T&)) {
  return Form<T>(detail::keep(std::make_unique<detail::CustomImpl<T>>(std::move(expecting), reader, writer)));
}

// ---- The form of a type ---------------------------------------------------

template <class T>
Form<T> form_of() {
  if constexpr (std::is_same_v<T, bool>) {
    return boolean();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return string();
  } else if constexpr (std::is_same_v<T, float>) {
    return f32();
  } else if constexpr (std::is_same_v<T, double>) {
    return f64();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return u32();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return u64();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return i32();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return i64();
  } else if constexpr (std::is_same_v<T, Value>) {
    return any();
  } else if constexpr (detail::is_optional<T>) {
    static const Form<T> form = optional(form_of<typename T::value_type>());
    return form;
  } else if constexpr (detail::is_entries<T>) {
    static const Form<T> form = entries(form_of<typename T::value_type::second_type>());
    return form;
  } else if constexpr (detail::is_vector<T>) {
    static const Form<T> form = sequence(form_of<typename T::value_type>());
    return form;
  } else if constexpr (detail::is_string_map<T>) {
    static const Form<T> form = map(form_of<typename T::mapped_type>());
    return form;
  } else if constexpr (detail::is_array<T>) {
    static const Form<T> form =
        fixed_array<typename T::value_type, std::tuple_size_v<T>>(form_of<typename T::value_type>());
    return form;
  } else {
    // A record, choice or converter of the program's own: found by argument
    // dependent lookup beside the type.
    return json_form(Tag<T>{});
  }
}

template <class T>
template <class M, class F>
void Field<T>::apply(const Form<F>& form) {
  if constexpr (std::is_same_v<F, M>) {
    spec_.form = form.base();
  } else if constexpr (detail::is_optional<M>) {
    static_assert(std::is_same_v<F, typename M::value_type>, "the form does not fit the field's type");
    spec_.form = optional(form).base();
  } else {
    static_assert(detail::always_false<F>, "the form does not fit the field's type");
  }
}

}  // namespace hv::json
