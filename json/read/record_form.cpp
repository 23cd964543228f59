#include "json/read/record_form.h"

#include <algorithm>
#include <array>

#include "json/read/messages.h"
#include "json/text/reader.h"

namespace hv::json::detail {
namespace {

std::uint32_t hash_key(std::string_view key) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : key) h = (h ^ c) * 16777619u;
  return h;
}

// Which fields were given; records of up to 256 fields keep it on the stack.
class Seen {
 public:
  explicit Seen(std::size_t n) {
    if (n > 256) heap_.resize((n + 63) / 64);
  }
  bool test_and_set(std::size_t i) {
    std::uint64_t* w = heap_.empty() ? &bits_[i / 64] : &heap_[i / 64];
    std::uint64_t bit = std::uint64_t{1} << (i % 64);
    bool was = (*w & bit) != 0;
    *w |= bit;
    return was;
  }
  bool test(std::size_t i) const {
    const std::uint64_t* w = heap_.empty() ? &bits_[i / 64] : &heap_[i / 64];
    return (*w >> (i % 64)) & 1;
  }

 private:
  std::array<std::uint64_t, 4> bits_{};
  std::vector<std::uint64_t> heap_;
};

}  // namespace

const FormBase* make_record(std::string_view name, std::vector<FieldSpec> fields, RecordOptions options) {
  return keep(std::make_unique<RecordForm>(name, std::move(fields), options));
}

RecordForm::RecordForm(std::string_view name, std::vector<FieldSpec> fields, RecordOptions options)
    : FormBase(std::string(options.variant ? "struct variant " : "struct ") + std::string(name)),
      options_(options),
      count_(fields.size()),
      slots_(new Slot[fields.size()]) {
  for (std::size_t i = 0; i < count_; ++i) {
    Slot& s = slots_[i];
    s.key = std::string(fields[i].key);
    s.offset = fields[i].offset;
    s.form.store(fields[i].form, std::memory_order_relaxed);
    s.resolve = fields[i].resolve;
    s.required = fields[i].required;
    s.null_keeps_default = fields[i].null_keeps_default;
    s.needed_in_array = fields[i].needed_in_array;
  }
  for (std::size_t i = 0; i < count_; ++i) names_.push_back(slots_[i].key);
  write_order_.resize(count_);
  for (std::size_t i = 0; i < count_; ++i) write_order_[i] = i;
  if (!options_.declaration_order) {
    std::stable_sort(write_order_.begin(), write_order_.end(),
                     [&](std::size_t a, std::size_t b) { return slots_[a].key < slots_[b].key; });
  }
  std::size_t size = 8;
  while (size < count_ * 2) size *= 2;
  table_.assign(size, -1);
  for (std::size_t i = 0; i < count_; ++i) {
    std::size_t h = hash_key(slots_[i].key) & (size - 1);
    while (table_[h] >= 0) h = (h + 1) & (size - 1);
    table_[h] = static_cast<std::int16_t>(i);
  }
  short_array_ = expecting_ + " with " + std::to_string(count_) + " elements";
}

int RecordForm::find(std::string_view key) const {
  std::size_t mask = table_.size() - 1;
  for (std::size_t h = hash_key(key) & mask;; h = (h + 1) & mask) {
    int i = table_[h];
    if (i < 0) return -1;
    if (slots_[static_cast<std::size_t>(i)].key == key) return i;
  }
}

const FormBase* RecordForm::form(std::size_t i) const {
  const Slot& s = slots_[i];
  const FormBase* f = s.form.load(std::memory_order_acquire);
  if (!f) {
    f = s.resolve();
    s.form.store(f, std::memory_order_release);
  }
  return f;
}

bool RecordForm::read(const Value& in, void* out, ReadContext& cx) const {
  if (in.is_object()) return read_members(in.members(), {}, out, cx);
  if (in.is_array() && options_.positional) return read_items(in.items(), out, cx);
  if (cx.quiet) return false;
  return cx.fail(invalid_type(found(in, cx.dialect), expecting_));
}

bool RecordForm::read_members(std::span<const Member> members, std::string_view skip, void* out,
                              ReadContext& cx) const {
  Seen seen(count_);
  for (const Member& m : members) {
    std::string_view key = m.name();
    if (!skip.empty() && key == skip) continue;
    int i = find(key);
    if (i < 0) {
      if (options_.ignore_unknown) continue;
      if (cx.quiet) return false;
      return cx.fail(unknown_field(key, names_));
    }
    std::size_t f = static_cast<std::size_t>(i);
    if (seen.test_and_set(f)) {
      if (cx.quiet) return false;
      return cx.fail(duplicate_field(key));
    }
    if (slots_[f].null_keeps_default && m.value.is_null()) continue;
    if (!form(f)->read(m.value, at(out, f), cx)) return false;
  }
  for (std::size_t f = 0; f < count_; ++f) {
    if (slots_[f].required && !seen.test(f)) {
      if (cx.quiet) return false;
      return cx.fail(missing_field(slots_[f].key));
    }
  }
  return true;
}

bool RecordForm::missing_after_items(std::size_t given, std::size_t from, ReadContext& cx) const {
  for (std::size_t f = from; f < count_; ++f) {
    if (slots_[f].required || slots_[f].needed_in_array) {
      if (cx.quiet) return true;
      cx.fail(invalid_length(given, short_array_));
      return true;
    }
  }
  return false;
}

bool RecordForm::too_many_items(std::size_t given, ReadContext& cx) const {
  if (cx.quiet) return false;
  if (cx.dialect == Dialect::Buffered) {
    return cx.fail(invalid_length(given, std::to_string(count_) + " elements in sequence"));
  }
  return cx.fail(invalid_length(given, "fewer elements in array"));
}

bool RecordForm::read_items(std::span<const Value> items, void* out, ReadContext& cx) const {
  std::size_t n = std::min(items.size(), count_);
  for (std::size_t f = 0; f < n; ++f) {
    if (slots_[f].null_keeps_default && items[f].is_null()) continue;
    if (!form(f)->read(items[f], at(out, f), cx)) return false;
  }
  if (missing_after_items(items.size(), n, cx)) return false;
  if (items.size() > count_) return too_many_items(items.size(), cx);
  return true;
}

bool RecordForm::read_text(TextReader& in, void* out, ReadContext& cx) const {
  int c = in.peek();
  if (c == '{') {
    Seen seen(count_);
    int i = -1;  // the field of the member being read; -1: an unknown one ignored
    auto at_key = [&](std::string_view key) {
      i = find(key);
      if (i < 0) {
        if (options_.ignore_unknown) return true;
        std::string message = unknown_field(key, names_);
        in.peek();
        return in.fail_here(std::move(message));
      }
      if (!seen.test_and_set(static_cast<std::size_t>(i))) return true;
      std::string message = duplicate_field(key);
      in.peek();
      return in.fail_here(std::move(message));
    };
    auto value = [&](std::string_view) {
      if (i < 0) return in.skip_value();
      const std::size_t f = static_cast<std::size_t>(i);
      if (slots_[f].null_keeps_default && in.peek() == 'n') {
        Scalar s;
        return in.read_scalar(s);
      }
      return form(f)->read_text(in, at(out, f), cx);
    };
    if (!in.read_object(at_key, value)) return false;
    for (std::size_t f = 0; f < count_; ++f) {
      if (slots_[f].required && !seen.test(f)) return in.fail_here(missing_field(slots_[f].key));
    }
    return true;
  }
  if (c == '[' && options_.positional) {
    if (!in.begin_array()) return false;
    bool first = true;
    std::size_t f = 0;
    for (; f < count_; ++f) {
      bool more = false;
      if (!in.next_element(first, more)) return false;
      if (!more) break;
      if (slots_[f].null_keeps_default && in.peek() == 'n') {
        Scalar s;
        if (!in.read_scalar(s)) return false;
        continue;
      }
      if (!form(f)->read_text(in, at(out, f), cx)) return false;
    }
    if (!in.end_array()) return false;
    if (missing_after_items(f, f, cx)) {
      cx.failure.pos = in.index();
      return false;
    }
    return true;
  }
  return fail_invalid_type(in, expecting_, cx.dialect);
}

Value RecordForm::write(const void* in) const {
  Value obj = options_.declaration_order ? Value::ordered_object() : Value::object();
  for (std::size_t f : write_order_) {
    const FormBase* fm = form(f);
    const void* p = at(in, f);
    if (fm->absent(p)) {
      if (options_.absent_as_null) obj.set(slots_[f].key, Value());
      continue;
    }
    obj.set(slots_[f].key, fm->write(p));
  }
  return obj;
}

}  // namespace hv::json::detail
