/*
 * Wraps a record's form so that a short array is refused before the record sees it; everything
 * else passes through unchanged.
 */
#include "audio/forms/all_fields.h"

#include <memory>
#include <string>

#include "json/read/messages.h"
#include "json/text/reader.h"

namespace hv::audio::detail {
namespace {

class AllFieldsForm final : public json::FormBase {
 public:
  AllFieldsForm(const json::FormBase* record, std::size_t fields)
      : FormBase(record->expecting()), record_(record), fields_(fields) {}

  bool read(const json::Value& in, void* out, json::ReadContext& cx) const override {
    // Only too few elements are caught here; a longer array goes on to the record's own check.
    if (in.is_array() && in.size() < fields_) {
      if (cx.quiet) return false;
      return cx.fail(json::invalid_length(in.size(), expecting_ + " with " + std::to_string(fields_) + " elements"));
    }
    return record_->read(in, out, cx);
  }

  bool read_text(json::TextReader& in, void* out, json::ReadContext& cx) const override {
    // Counting needs the whole array, so it is parsed into a value first; other text streams
    // straight to the record.
    if (in.peek() != '[') return record_->read_text(in, out, cx);
    json::Value v;
    if (!in.parse_value(v)) return false;
    json::ReadContext inner{cx.failure, cx.dialect};
    if (read(v, out, inner)) return true;
    // The value carries no text position, so the failure points at where the reader stands after
    // the array.
    cx.failure.pos = in.index();
    return false;
  }

  json::Value write(const void* in) const override { return record_->write(in); }

 private:
  const json::FormBase* record_;
  std::size_t fields_;
};

}  // namespace

const json::FormBase* all_fields(const json::FormBase* record, std::size_t fields) {
  return json::detail::keep(std::make_unique<AllFieldsForm>(record, fields));
}

}  // namespace hv::audio::detail
