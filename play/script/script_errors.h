#pragma once
// Script failures as one line for a person: where it happened, and at most
// one hint (how to stay in the call budget, why a value is nil, or the API
// name closest to a misspelt one).

#include <optional>
#include <string>
#include <string_view>

#include "luau/core/error.h"

namespace hv::play {

// The error's text, led by the script location where it happened: a host
// function's failure gets the first script location of its call stack when
// its cause names none.
std::string script_error_text(const luau::VmError& error);

// The text with at most one hint in parentheses appended; a text that
// already carries a hint comes back unchanged.
std::string improve_script_error(std::string text);

enum class ApiSearch { Function, Property };

// The API reference name closest to `word` within a third of its characters
// (at least 1; a plural differs by 1); of equal distances the earliest row.
std::optional<std::string_view> closest_api_name(std::string_view word, ApiSearch kind);

}  // namespace hv::play
