#pragma once
// One edit of one text as a walk over the old text that keeps, removes or
// inserts characters: how the code editor edits its documents, and what
// shared code documents exchange between editors.
// Every length and position counts code points, so every engine of a room
// counts alike whatever the bytes. Edits are made only through the builders,
// which keep them in one normal form (no empty parts, no two neighbours of
// one kind, an insertion always in front of a removal next to it). All of
// it is pure: no state, no input or output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::code {

// Limits of an edit read from a peer.
inline constexpr std::size_t kTextOpMaxParts = 20'000;
inline constexpr std::uint64_t kTextOpMaxRun = 1ull << 30;
inline constexpr std::uint64_t kTextOpMaxInserted = 1ull << 20;

struct TextPart {
  enum class Kind : std::uint8_t { Retain, Insert, Delete };
  Kind kind = Kind::Retain;
  std::uint64_t n = 0;  // characters kept, removed, or of `text`
  std::string text;     // Insert only
  bool operator==(const TextPart&) const = default;
};

class TextOp {
 public:
  TextOp& retain(std::uint64_t n);
  TextOp& erase(std::uint64_t n);  // the removal builder
  TextOp& insert(std::string_view s);
  // Room for `parts` parts, for an edit built of many.
  void reserve(std::size_t parts) { parts_.reserve(parts); }

  const std::vector<TextPart>& parts() const { return parts_; }
  std::uint64_t base_len() const { return base_len_; }
  std::uint64_t target_len() const { return target_len_; }
  bool empty() const { return parts_.empty(); }
  // True when the edit changes nothing: no part, or one Retain.
  bool only_retains() const;
  // About what the edit takes in memory: its parts and the text they insert.
  std::size_t memory_bytes() const;

  bool operator==(const TextOp&) const = default;

 private:
  TextOp& insert_counted(std::string_view s, std::uint64_t chars);
  friend struct TextOpWalk;
  friend TextOp within_text(std::uint64_t before, const TextOp& inner, std::uint64_t after);

  std::vector<TextPart> parts_;
  std::uint64_t base_len_ = 0;
  std::uint64_t target_len_ = 0;
};

// Code points of `text`: the bytes that are not UTF-8 continuation bytes.
std::uint64_t count_chars(std::string_view text);
// Line feeds in `text`.
std::uint64_t count_feeds(std::string_view text);
// The byte offset `n` characters after byte offset `from` (clamped to the end).
std::size_t advance_chars(std::string_view text, std::size_t from, std::uint64_t n);

// `inner`, an edit of a stretch of a text, as an edit of the whole text:
// `before` characters ahead of the stretch and `after` behind it kept.
TextOp within_text(std::uint64_t before, const TextOp& inner, std::uint64_t after);
// Characters [from, to) of a text of `length` characters replaced by `with`
// (both clamped to the text).
TextOp replacing(std::uint64_t length, std::uint64_t from, std::uint64_t to, std::string_view with);

Result<TextOp> parse_text_op(const json::Value& value);
json::Value text_op_to_json(const TextOp& op);

Result<std::string> apply_text_op(const TextOp& op, std::string_view text);
TextOp diff_to_text_op(std::string_view old_text, std::string_view new_text);
// a then b, b made on a's result.
Result<TextOp> compose_text_ops(const TextOp& a, const TextOp& b);
// (a', b') for a and b made on one text: a then b' equals b then a'. At one
// position a's insertion ends up in front of b's.
Result<std::pair<TextOp, TextOp>> transform_text_ops(const TextOp& a, const TextOp& b);

// A character position moved through an edit; text inserted exactly at the
// position lands after it.
std::uint64_t map_position(const TextOp& op, std::uint64_t position);

}  // namespace hv::code
