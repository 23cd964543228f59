// The container and choice forms, and the entry points of read.h.

#include <mutex>
#include <unordered_set>

#include "json/read/messages.h"
#include "json/read/read.h"
#include "json/read/record_form.h"
#include "json/text/reader.h"
#include "platform/text/quote.h"

namespace hv::json {

// Returns false whatever happens, so callers can write return cx.fail(...) and report and unwind
// in one statement. With quiet set the message is dropped and failure.message keeps its earlier
// content; the position is never touched here, so text readers set failure.pos themselves.
bool ReadContext::fail(std::string message) {
  if (!quiet) failure.message = std::move(message);
  return false;
}

// Fallback for forms without a text reader of their own: the whole value is parsed into a Value
// and handed to read().
bool FormBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  Value v;
  if (!in.parse_value(v)) return false;
  ReadContext inner{cx.failure, Dialect::Value};
  if (read(v, out, inner)) return true;
  // read() works on a Value and knows no text position, so it is filled in here. By now the reader
  // has passed the value, so the index marks its end, not the faulty part inside it. A parse
  // failure returns earlier and skips this assignment.
  cx.failure.pos = in.index();
  return false;
}

bool FormBase::absent(const void*) const { return false; }

namespace detail {
namespace {

bool wrong_type(const Value& in, std::string_view expecting, ReadContext& cx) {
  // Checked before the message is built, so a quiet trial does not pay for formatting text that
  // fail() would drop.
  if (cx.quiet) return false;
  return cx.fail(invalid_type(found(in, cx.dialect), expecting));
}

bool too_long(std::size_t given, std::size_t wanted, ReadContext& cx) {
  if (cx.quiet) return false;
  // The wording depends on the dialect: for 5 items where 3 fit, Buffered names the wanted count
  // ("3 elements in sequence"), while other dialects name no number.
  if (cx.dialect == Dialect::Buffered) {
    return cx.fail(invalid_length(given, std::to_string(wanted) + " elements in sequence"));
  }
  return cx.fail(invalid_length(given, "fewer elements in array"));
}

}  // namespace

// Takes ownership for the rest of the program and returns a plain pointer. Nothing is ever
// removed, and growth of the vector moves only the unique_ptrs, not the forms they own, so
// pointers handed out earlier stay valid. The function-local statics are built on the first call,
// and the mutex lets several threads register forms.
const FormBase* keep(std::unique_ptr<FormBase> form) {
  static std::mutex mutex;
  static std::vector<std::unique_ptr<FormBase>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::move(form));
  return kept.back().get();
}

// ---- optional ----

OptionalBase::OptionalBase(const FormBase* inner) : FormBase(inner->expecting()), inner_(inner) {}

// The inner form reads straight into the storage emplace() returns, so a failed inner read leaves
// out already emplaced, not reset.
bool OptionalBase::read(const Value& in, void* out, ReadContext& cx) const {
  if (in.is_null()) {
    reset(out);
    return true;
  }
  return inner_->read(in, emplace(out), cx);
}

bool OptionalBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  // One character decides: null is the only JSON value that starts with n. Anything else is left
  // unread for the inner form.
  if (in.peek() == 'n') {
    Scalar s;
    if (!in.read_scalar(s)) return false;
    reset(out);
    return true;
  }
  return inner_->read_text(in, emplace(out), cx);
}

Value OptionalBase::write(const void* in) const {
  const void* v = get(in);
  return v ? inner_->write(v) : Value();
}

// ---- sequence ----

SequenceBase::SequenceBase(const FormBase* inner, std::string expecting)
    : FormBase(std::move(expecting)), inner_(inner) {}

bool SequenceBase::read(const Value& in, void* out, ReadContext& cx) const {
  if (!in.is_array()) return wrong_type(in, expecting_, cx);
  // Cleared only after the type check, so a value of the wrong type leaves the target as it was. A
  // fault in a later element does not roll back: the elements appended so far stay in out.
  clear(out);
  for (const Value& item : in.items()) {
    if (!inner_->read(item, append(out), cx)) return false;
  }
  return true;
}

bool SequenceBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  if (in.peek() != '[') return fail_invalid_type(in, expecting_, cx.dialect);
  if (!in.begin_array()) return false;
  clear(out);
  // Declared outside the loop because the same flag has to serve each next_element() call of this
  // array; a fresh one per turn would make every element look like the first.
  bool first = true;
  for (;;) {
    bool more = false;
    if (!in.next_element(first, more)) return false;
    if (!more) break;
    if (!inner_->read_text(in, append(out), cx)) return false;
  }
  return in.end_array();
}

Value SequenceBase::write(const void* in) const {
  Value arr = Value::array();
  std::size_t n = size(in);
  for (std::size_t i = 0; i < n; ++i) arr.push_back(inner_->write(at(in, i)));
  return arr;
}

// ---- fixed-size array ----

FixedBase::FixedBase(const FormBase* inner, std::size_t count)
    : FormBase("an array of length " + std::to_string(count)), inner_(inner), count_(count) {}

// Reads the common prefix first and compares lengths afterwards, so a bad element is reported
// ahead of a wrong count. With count_ 3 and 5 items, items 0 to 2 are read and then too_long(5, 3)
// fails; with 2 items, both are read and the length 2 is reported.
bool FixedBase::read(const Value& in, void* out, ReadContext& cx) const {
  if (!in.is_array()) return wrong_type(in, expecting_, cx);
  std::span<const Value> items = in.items();
  std::size_t n = std::min(items.size(), count_);
  for (std::size_t i = 0; i < n; ++i) {
    if (!inner_->read(items[i], at(out, i), cx)) return false;
  }
  if (items.size() < count_) {
    if (cx.quiet) return false;
    return cx.fail(invalid_length(items.size(), expecting_));
  }
  if (items.size() > count_) return too_long(items.size(), count_, cx);
  return true;
}

bool FixedBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  if (in.peek() != '[') return fail_invalid_type(in, expecting_, cx.dialect);
  if (!in.begin_array()) return false;
  bool first = true;
  for (std::size_t i = 0; i < count_; ++i) {
    bool more = false;
    if (!in.next_element(first, more)) return false;
    if (!more) {
      // The closing bracket is consumed before the failure is recorded, so the position lies after
      // the array. Here i equals the number of elements read: for [1, 2] with count_ 3 it is 2.
      if (!in.end_array()) return false;
      return in.fail_here(invalid_length(i, expecting_));
    }
    if (!inner_->read_text(in, at(out, i), cx)) return false;
  }
  // After count_ elements no further one is asked for, so the array must close right here.
  return in.end_array();
}

Value FixedBase::write(const void* in) const {
  Value arr = Value::array();
  for (std::size_t i = 0; i < count_; ++i) arr.push_back(inner_->write(at(in, i)));
  return arr;
}

// ---- map of free names ----

MapBase::MapBase(const FormBase* inner, std::string expecting, bool repeats_refused)
    : FormBase(std::move(expecting)), inner_(inner), repeats_refused_(repeats_refused) {}

bool MapBase::read(const Value& in, void* out, ReadContext& cx) const {
  if (!in.is_object()) return wrong_type(in, expecting_, cx);
  clear(out);
  for (const Member& m : in.members()) {
    if (!inner_->read(m.value, slot(out, m.name()), cx)) return false;
  }
  return true;
}

// The object is read in one pass: at_key runs for the key, then the second callback reads the
// value directly into its slot.
bool MapBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  if (in.peek() != '{') return fail_invalid_type(in, expecting_, cx.dialect);
  clear(out);
  std::unordered_set<std::string> seen;
  auto at_key = [&](std::string_view key) {
    // The set is filled only when repeats are refused; otherwise the short circuit skips it and a
    // repeated key goes to slot() again.
    if (!repeats_refused_ || seen.emplace(key).second) return true;
    std::string message = "duplicate key " + quote(key);
    // Moves the reader on to the next token before fail_here() records the position.
    in.peek();
    return in.fail_here(std::move(message));
  };
  return in.read_object(at_key, [&](std::string_view key) { return inner_->read_text(in, slot(out, key), cx); });
}

// ---- entries in written order ----

EntriesBase::EntriesBase(const FormBase* inner, std::string expecting) : MapBase(inner, std::move(expecting), true) {}

// Uses an ordered object so that entries come out in the order of their index.
Value EntriesBase::write(const void* in) const {
  Value obj = Value::ordered_object();
  std::size_t n = size(in);
  for (std::size_t i = 0; i < n; ++i) obj.set(key_at(in, i), inner_->write(value_at(in, i)));
  return obj;
}

// ---- untagged choice ----

UntaggedBase::UntaggedBase(std::string_view name, std::vector<const FormBase*> alternatives)
    : FormBase("untagged enum " + std::string(name)), name_(name), alternatives_(std::move(alternatives)) {}

// Tries the alternatives in order and the first that reads wins, so where two accept the same
// input the earlier one is chosen. Each trial calls emplace() anew, and after a complete mismatch
// out is left as the last trial made it.
bool UntaggedBase::read(const Value& in, void* out, ReadContext& cx) const {
  Failure scratch;
  for (std::size_t i = 0; i < alternatives_.size(); ++i) {
    // Trials are quiet and write to a scratch failure, so a rejected alternative leaves no trace
    // in the caller's; only the final mismatch is reported.
    ReadContext trial{scratch, Dialect::Buffered, true};
    if (alternatives_[i]->read(in, emplace(out, i), trial)) return true;
  }
  if (cx.quiet) return false;
  return cx.fail(untagged_mismatch(name_));
}

bool UntaggedBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  // Moves to the value's first character, so that start does not fall on the whitespace before it.
  in.peek();
  const std::size_t start = in.index();
  // The outer reader passes the value exactly once, whichever alternative matches later; text that
  // is not well formed fails here before any trial.
  if (!in.skip_value()) return false;
  // Each alternative reads the value's own text again, so a record inside
  // refuses a repeated key as it does anywhere else in text (a parsed value
  // would have kept the later one silently); the refusal shows as the
  // mismatch, like any other fault inside the alternatives.
  const std::string_view span = in.text().substr(start, in.index() - start);
  Failure scratch;
  for (std::size_t i = 0; i < alternatives_.size(); ++i) {
    TextReader again(span, scratch);
    ReadContext trial{scratch, Dialect::Buffered, true};
    // finish() requires the alternative to have used up the whole span, so one that stops early
    // does not count as a match.
    if (alternatives_[i]->read_text(again, emplace(out, i), trial) && again.finish()) return true;
  }
  cx.fail(untagged_mismatch(name_));
  // Positions in scratch count from the start of span, not of the full text, so the outer reader's
  // index is used, which is the end of the value.
  cx.failure.pos = in.index();
  return false;
}

Value UntaggedBase::write(const void* in) const { return alternatives_[index(in)]->write(get(in)); }

// ---- unit enum ----

EnumBase::EnumBase(std::string_view name, std::vector<std::string_view> names, std::vector<std::int64_t> values)
    : FormBase("enum " + std::string(name)), values_(std::move(values)) {
  for (std::string_view n : names) names_.emplace_back(n);
  // The views point into the strings of names_, so this loop must wait until names_ is complete:
  // growth of that vector could move short strings and leave earlier views dangling.
  for (const std::string& n : names_) views_.push_back(n);
}

// Accepts a variant as a plain string or as an object with one member whose value is null: "A" and
// {"A": null} both set the value paired with A. A known name with another value fails as a wrong
// type, while an unknown name falls through to the search below and fails as an unknown variant.
bool EnumBase::read(const Value& in, void* out, ReadContext& cx) const {
  std::string_view name;
  if (in.is_string()) {
    name = in.as_string();
  } else if (in.is_object()) {
    if (in.size() != 1) {
      if (cx.quiet) return false;
      return cx.fail(invalid_value("map", "map with a single key"));
    }
    const Member& m = in.members()[0];
    name = m.name();
    for (std::size_t i = 0; i < views_.size(); ++i) {
      if (views_[i] != name) continue;
      if (!m.value.is_null()) return wrong_type(m.value, "unit variant", cx);
      set(out, values_[i]);
      return true;
    }
  } else {
    return wrong_type(in, "string or map", cx);
  }
  for (std::size_t i = 0; i < views_.size(); ++i) {
    if (views_[i] == name) {
      set(out, values_[i]);
      return true;
    }
  }
  if (cx.quiet) return false;
  return cx.fail(unknown_variant(name, views_));
}

// Searches by value, so if two names share a number the first one is written. A number that is not
// listed gives a default Value instead of an error.
Value EnumBase::write(const void* in) const {
  std::int64_t v = get(in);
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] == v) return Value(names_[i]);
  }
  return Value();
}

// ---- internally tagged choice ----

TaggedBase::TaggedBase(std::string_view name, std::string_view tag, std::vector<std::string_view> names,
                       std::vector<const FormBase*> records)
    : FormBase("internally tagged enum " + std::string(name)), tag_(tag), records_(std::move(records)) {
  for (std::string_view n : names) names_.emplace_back(n);
  // Separate loop for the same reason as in EnumBase: the views need names_ in its final place.
  for (const std::string& n : names_) views_.push_back(n);
}

// Sets index only on success. It has no reader at hand, so the text path adds the position after a
// failure.
bool TaggedBase::variant_of(const Scalar& s, std::size_t& index, ReadContext& cx) const {
  if (s.kind != Kind::String) {
    if (cx.quiet) return false;
    return cx.fail(invalid_type(found(s, cx.dialect), "variant identifier"));
  }
  for (std::size_t i = 0; i < views_.size(); ++i) {
    if (views_[i] == s.text) {
      index = i;
      return true;
    }
  }
  if (cx.quiet) return false;
  return cx.fail(unknown_variant(s.text, views_));
}

bool TaggedBase::read(const Value& in, void* out, ReadContext& cx) const {
  // The tag is judged in the caller's dialect through cx, but the record's fields are read as
  // Buffered; quiet is passed on so that trials stay silent.
  ReadContext held{cx.failure, Dialect::Buffered, cx.quiet};
  std::size_t index = 0;
  if (in.is_object()) {
    const Value* tag = in.find(tag_);
    if (!tag) {
      if (cx.quiet) return false;
      return cx.fail(missing_field(tag_));
    }
    if (!variant_of(Scalar::of(*tag), index, cx)) return false;
    // The cast is unchecked: every entry of records_ has to be a RecordForm, although the
    // constructor accepts any FormBase.
    auto* record = static_cast<const RecordForm*>(records_[index]);
    return record->read_members(in.members(), tag_, emplace(out, index), held);
  }
  if (in.is_array()) {
    std::span<const Value> items = in.items();
    if (items.empty()) {
      if (cx.quiet) return false;
      return cx.fail(missing_field(tag_));
    }
    if (!variant_of(Scalar::of(items[0]), index, cx)) return false;
    auto* record = static_cast<const RecordForm*>(records_[index]);
    // The first item is the tag and the rest are the fields by position: ["b", 1, 2] picks variant
    // b and passes on [1, 2].
    return record->read_items(items.subspan(1), emplace(out, index), held);
  }
  return wrong_type(in, expecting_, cx);
}

// The tag may come after other members, so the fields are held as Values until the object has
// ended, and only then does the chosen record read them. In {"x": 1, "t": "b"} with tag t, x waits
// in kept until b has set index.
bool TaggedBase::read_text(TextReader& in, void* out, ReadContext& cx) const {
  ReadContext held{cx.failure, Dialect::Buffered};
  int c = in.peek();
  bool have_tag = false;
  std::size_t index = 0;
  auto read_tag = [&]() {
    // Arrays and objects are refused up front, since read_scalar() is meant for single values
    // only.
    if (in.peek() == '[' || in.peek() == '{') return fail_invalid_type(in, "variant identifier", cx.dialect);
    Scalar s;
    if (!in.read_scalar(s)) return false;
    if (variant_of(s, index, cx)) return true;
    cx.failure.pos = in.index();
    return false;
  };
  if (c == '{') {
    std::vector<Member> kept;
    auto at_key = [&](std::string_view key) {
      // Only a second tag is refused at this point. Other repeated keys are all kept, in order,
      // and passed on to read_members().
      if (key != tag_ || !have_tag) return true;
      in.peek();
      return in.fail_here(duplicate_field(tag_));
    };
    auto value = [&](std::string_view key) {
      if (key == tag_) {
        have_tag = true;
        return read_tag();
      }
      Member m{Value(key), Value()};
      if (!in.parse_value(m.value)) return false;
      kept.push_back(std::move(m));
      return true;
    };
    if (!in.read_object(at_key, value)) return false;
    if (!have_tag) return in.fail_here(missing_field(tag_));
    auto* record = static_cast<const RecordForm*>(records_[index]);
    // The tag was never put into kept, so an empty name is passed where read() passes tag_ along
    // with the full member list.
    if (record->read_members(kept, {}, emplace(out, index), held)) return true;
    cx.failure.pos = in.index();
    return false;
  }
  if (c == '[') {
    if (!in.begin_array()) return false;
    std::vector<Value> kept;
    bool first = true;
    for (;;) {
      bool more = false;
      if (!in.next_element(first, more)) return false;
      if (!more) break;
      // Until the tag is known, the next element must be the tag; all later ones are kept as
      // fields.
      if (!have_tag) {
        if (!read_tag()) return false;
        have_tag = true;
        continue;
      }
      Value v;
      if (!in.parse_value(v)) return false;
      kept.push_back(std::move(v));
    }
    if (!in.end_array()) return false;
    if (!have_tag) return in.fail_here(missing_field(tag_));
    auto* record = static_cast<const RecordForm*>(records_[index]);
    if (record->read_items(kept, emplace(out, index), held)) return true;
    // The array is fully consumed by now, so a fault in any field is placed at its end.
    cx.failure.pos = in.index();
    return false;
  }
  return fail_invalid_type(in, expecting_, cx.dialect);
}

Value TaggedBase::write(const void* in) const {
  std::size_t i = index(in);
  Value obj = records_[i]->write(get(in));
  // The tag is set after the record has written its own fields into obj.
  obj.set(tag_, Value(names_[i]));
  return obj;
}

// ---- entry points ----

Status read_value(const FormBase* form, const Value& in, void* out) {
  Failure failure;
  ReadContext cx{failure, Dialect::Value};
  if (!form->read(in, out, cx)) return fail(std::move(failure.message));
  return {};
}

// The reader and the context share one Failure, so describe() sees the message and position
// whichever of them failed. finish() runs only after a successful read and makes leftover text
// after the value an error.
Status read_text(const FormBase* form, std::string_view text, void* out) {
  Failure failure;
  TextReader reader(text, failure);
  ReadContext cx{failure, Dialect::Value};
  if (!form->read_text(reader, out, cx) || !reader.finish()) return fail(describe(text, failure));
  return {};
}

}  // namespace detail
}  // namespace hv::json
