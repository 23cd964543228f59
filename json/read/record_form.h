#pragma once
// The record form behind json::record(); internal to the json module.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"

namespace hv::json::detail {

class RecordForm final : public FormBase {
 public:
  RecordForm(std::string_view name, std::vector<FieldSpec> fields, RecordOptions options);

  bool read(const Value& in, void* out, ReadContext& cx) const override;
  bool read_text(TextReader& in, void* out, ReadContext& cx) const override;
  Value write(const void* in) const override;

  // The fields of an object whose members were read already, in the order
  // given (a member named `skip` is passed over).
  bool read_members(std::span<const Member> members, std::string_view skip, void* out, ReadContext& cx) const;
  // The fields of a positional array.
  bool read_items(std::span<const Value> items, void* out, ReadContext& cx) const;

 private:
  struct Slot {
    std::string key;
    std::size_t offset = 0;
    mutable std::atomic<const FormBase*> form{nullptr};
    const FormBase* (*resolve)() = nullptr;
    bool required = false;
    bool null_keeps_default = false;
    bool needed_in_array = false;
  };

  int find(std::string_view key) const;
  const FormBase* form(std::size_t i) const;
  void* at(void* out, std::size_t i) const { return static_cast<char*>(out) + slots_[i].offset; }
  const void* at(const void* in, std::size_t i) const {
    return static_cast<const char*>(in) + slots_[i].offset;
  }
  bool missing_after_items(std::size_t given, std::size_t from, ReadContext& cx) const;
  bool too_many_items(std::size_t given, ReadContext& cx) const;

  RecordOptions options_;
  std::size_t count_ = 0;
  std::unique_ptr<Slot[]> slots_;
  std::vector<std::string_view> names_;
  std::vector<std::size_t> write_order_;
  std::vector<std::int16_t> table_;  // open addressing over key hashes
  std::string short_array_;          // "struct X with N elements"
};

}  // namespace hv::json::detail
