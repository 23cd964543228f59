// The forms of single values: booleans, strings, numbers and raw values.

#include <limits>

#include "json/read/form.h"
#include "json/read/messages.h"
#include "json/text/reader.h"

namespace hv::json {
namespace {

// Reads one token in either mode and hands it to take().
class ScalarForm : public FormBase {
 public:
  using FormBase::FormBase;
  virtual bool take(const Scalar& s, void* out, ReadContext& cx) const = 0;

  bool read(const Value& in, void* out, ReadContext& cx) const final { return take(Scalar::of(in), out, cx); }

  bool read_text(TextReader& in, void* out, ReadContext& cx) const final {
    Scalar s;
    if (!in.read_scalar(s)) return false;
    if (take(s, out, cx)) return true;
    cx.failure.pos = in.index();
    return false;
  }

 protected:
  bool wrong_type(const Scalar& s, ReadContext& cx) const {
    if (cx.quiet) return false;
    return cx.fail(invalid_type(found(s, cx.dialect), expecting_));
  }
  bool out_of_range(const Scalar& s, ReadContext& cx) const {
    if (cx.quiet) return false;
    return cx.fail(invalid_value(found(s, cx.dialect), expecting_));
  }
};

class BoolForm final : public ScalarForm {
 public:
  BoolForm() : ScalarForm("a boolean") {}
  bool take(const Scalar& s, void* out, ReadContext& cx) const override {
    if (s.kind != Kind::Bool) return wrong_type(s, cx);
    *static_cast<bool*>(out) = s.boolean;
    return true;
  }
  Value write(const void* in) const override { return Value(*static_cast<const bool*>(in)); }
};

class StringForm final : public ScalarForm {
 public:
  StringForm() : ScalarForm("a string") {}
  bool take(const Scalar& s, void* out, ReadContext& cx) const override {
    if (s.kind != Kind::String) return wrong_type(s, cx);
    static_cast<std::string*>(out)->assign(s.text);
    return true;
  }
  Value write(const void* in) const override { return Value(*static_cast<const std::string*>(in)); }
};

template <class F>
class FloatForm final : public ScalarForm {
 public:
  explicit FloatForm(std::string name) : ScalarForm(std::move(name)) {}
  bool take(const Scalar& s, void* out, ReadContext& cx) const override {
    F& v = *static_cast<F*>(out);
    // Each kind converts straight to the target width, as a cast would.
    switch (s.kind) {
      case Kind::PosInt: v = static_cast<F>(s.number.u); return true;
      case Kind::NegInt: v = static_cast<F>(s.number.i); return true;
      case Kind::Float: v = static_cast<F>(s.number.f); return true;
      default: return wrong_type(s, cx);
    }
  }
  Value write(const void* in) const override { return Value(*static_cast<const F*>(in)); }
};

template <class I>
class IntForm final : public ScalarForm {
 public:
  explicit IntForm(std::string name) : ScalarForm(std::move(name)) {}
  bool take(const Scalar& s, void* out, ReadContext& cx) const override {
    using L = std::numeric_limits<I>;
    I& v = *static_cast<I*>(out);
    switch (s.kind) {
      case Kind::PosInt:
        if (s.number.u > static_cast<std::uint64_t>(L::max())) return out_of_range(s, cx);
        v = static_cast<I>(s.number.u);
        return true;
      case Kind::NegInt:
        if constexpr (!L::is_signed) {
          return out_of_range(s, cx);
        } else {
          if (s.number.i < static_cast<std::int64_t>(L::min())) return out_of_range(s, cx);
          v = static_cast<I>(s.number.i);
          return true;
        }
      default: return wrong_type(s, cx);
    }
  }
  Value write(const void* in) const override { return Value(*static_cast<const I*>(in)); }
};

class AnyForm final : public FormBase {
 public:
  AnyForm() : FormBase("any value") {}
  bool read(const Value& in, void* out, ReadContext&) const override {
    *static_cast<Value*>(out) = in;
    return true;
  }
  bool read_text(TextReader& in, void* out, ReadContext&) const override {
    return in.parse_value(*static_cast<Value*>(out));
  }
  Value write(const void* in) const override { return *static_cast<const Value*>(in); }
};

}  // namespace

Form<bool> boolean() {
  static const BoolForm form;
  return Form<bool>(&form);
}
Form<std::string> string() {
  static const StringForm form;
  return Form<std::string>(&form);
}
Form<float> f32() {
  static const FloatForm<float> form("f32");
  return Form<float>(&form);
}
Form<double> f64() {
  static const FloatForm<double> form("f64");
  return Form<double>(&form);
}
Form<std::uint32_t> u32() {
  static const IntForm<std::uint32_t> form("u32");
  return Form<std::uint32_t>(&form);
}
Form<std::uint64_t> u64() {
  static const IntForm<std::uint64_t> form("u64");
  return Form<std::uint64_t>(&form);
}
Form<std::uint64_t> usize() {
  static const IntForm<std::uint64_t> form("usize");
  return Form<std::uint64_t>(&form);
}
Form<std::int32_t> i32() {
  static const IntForm<std::int32_t> form("i32");
  return Form<std::int32_t>(&form);
}
Form<std::int64_t> i64() {
  static const IntForm<std::int64_t> form("i64");
  return Form<std::int64_t>(&form);
}
Form<Value> any() {
  static const AnyForm form;
  return Form<Value>(&form);
}

}  // namespace hv::json
