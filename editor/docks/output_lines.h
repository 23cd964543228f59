#pragma once
// How the Output tab reads the game's lines and counts its errors.

#include <cstdint>
#include <string>
#include <string_view>

namespace hv::editor {

enum class OutputKind : uint8_t { Plain = 0, Warning = 1, Error = 2 };

// By the line's ASCII lower case: "error" first, " error:" anywhere or
// "[error]" first is an error; then "warn" first, " warning:" anywhere or
// "[warn" first a warning; anything else plain.
OutputKind classify_output_line(std::string_view text);

// "1 error", or the count and " errors"; empty for none.
std::string error_count_text(size_t errors);

// Whether a name matches the Assets filter: the filter trimmed and lower
// cased is empty, or the name's lower case holds it.
bool asset_name_matches(std::string_view name, std::string_view filter);

}  // namespace hv::editor
