#pragma once
// The JSON text reader: a cursor over one document that keeps the byte
// position for messages and a nesting budget. The record readers pull tokens
// from it directly, so a document is read once, in written order, without a
// tree in between; parse_value builds a Value where one is wanted.
//
// Messages and positions: a failure records a byte index; the message is
// completed with " at line L column C", where L counts from 1 and C is the
// number of bytes of line L before that index. Faults found at the next byte
// (an unexpected character, the end of the text) point at that byte; faults
// found after reading something (a wrong value, an unknown key) point just
// after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value/scalar.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::json {

struct Failure {
  static constexpr std::size_t kNoPos = SIZE_MAX;
  std::string message;
  std::size_t pos = kNoPos;
};

// Objects and arrays may nest 127 levels; the 128th fails.
inline constexpr int kNestingLimit = 128;

class TextReader {
 public:
  TextReader(std::string_view text, Failure& failure);

  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }
  std::size_t index() const { return static_cast<std::size_t>(p_ - begin_); }

  // Skips white space; the next byte, or -1 at the end of the text.
  int peek();

  // Any JSON value, as a Value.
  bool parse_value(Value& out);
  // Reads and drops one value.
  bool skip_value();
  // One token: a literal, number or string is read; for '[' and '{' only the
  // kind is reported and nothing is consumed.
  bool read_scalar(Scalar& out);

  // Objects: begin_object consumes '{' and fails on anything else. next_key moves past the comma to the
  // next key and reads it; `more` is false at '}' (left for end_object).
  // `first` is the caller's state, true before the first key.
  bool begin_object();
  bool next_key(bool& first, bool& more, std::string_view& key);
  bool colon();
  bool end_object();
  // A whole object, '{' next: for each member, `on_key(key)` right after
  // its key (a failure placed here points at the key's end), then the
  // colon, then `on_value(key)`, which reads the value. Either ends the
  // object by answering false. The key stays valid until the value is read.
  template <class OnKey, class OnValue>
  bool read_object(OnKey&& on_key, OnValue&& on_value);
  template <class OnValue>
  bool read_object(OnValue&& on_value) {
    return read_object([](std::string_view) { return true; }, on_value);
  }
  // Arrays, in the same manner; end_array refuses elements that were not
  // read ("trailing characters").
  bool begin_array();
  bool next_element(bool& first, bool& more);
  bool end_array();

  // Only white space may follow the document.
  bool finish();

  // Failures. Each returns false so a reader can `return in.fail_here(...)`.
  bool fail_here(std::string message);
  bool fail_peek(std::string message);
  bool fail_at(std::size_t pos, std::string message);

  Failure& failure() { return fail_; }

 private:
  bool enter();
  void leave() { ++depth_left_; }
  bool parse_string(std::string_view& out);
  bool parse_string_slow(const char* start, bool bad_utf8, std::string_view& out);
  bool parse_escape();
  bool parse_hex4(std::uint32_t& out);
  bool parse_number(Number& out);
  bool parse_float(const char* start, Number& out);
  bool parse_ident(const char* rest);
  bool parse_array(Value& out);
  bool parse_object(Value& out);

  const char* begin_;
  const char* p_;
  const char* end_;
  Failure& fail_;
  int depth_left_ = kNestingLimit;
  std::string scratch_;
  std::vector<Value> values_;
  std::vector<Member> members_;
};

template <class OnKey, class OnValue>
bool TextReader::read_object(OnKey&& on_key, OnValue&& on_value) {
  if (!begin_object()) return false;
  bool first = true;
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!next_key(first, more, key)) return false;
    if (!more) return end_object();
    if (!on_key(key) || !colon() || !on_value(key)) return false;
  }
}

// Line and column of a byte index, as described above.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t pos);
// The failure's message, followed by " at line L column C" when it has a place.
std::string describe(std::string_view text, const Failure& failure);

// Reads one JSON document. Syntax errors carry their position; text after the
// document fails with "trailing characters".
Result<Value> parse(std::string_view text);

}  // namespace hv::json
