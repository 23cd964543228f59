#pragma once
// A request's id as the client wrote it. The JSON reader holds a number in
// 64 bits, so an id such as a 30-digit integer reads as a float and would go
// back rounded (1.2345678901234568e+29), matching no request the client
// sent; a reply echoes such an id by the text it came as instead. Whole
// numbers that fit in 64 bits, strings and null go back as they read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value/value.h"

namespace hv::play {

// Whether the decoded id of a request reads back other than it was written
// only by its text: a number that is not a 64-bit whole one.
bool id_needs_its_text(const json::Value* id);

// The written text of the `id` member of the JSON object `text` when that
// id is a number; none for a text that is no object, for no id, and for an
// id of another kind. Of repeated ids the last counts, as in the decoded
// object.
std::optional<std::string> number_id_text(std::string_view text);
// The same for each element of the JSON array `text`, in order; empty for a
// text that is no array.
std::vector<std::optional<std::string>> batch_number_id_texts(std::string_view text);

// The compact JSON text of `reply`, an object, with its `id` member written
// as `id_text` when one is given.
std::string reply_text(const json::Value& reply, const std::optional<std::string>& id_text);

}  // namespace hv::play
