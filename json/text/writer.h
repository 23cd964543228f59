#pragma once
// JSON text from a Value. Members come out in the order the object holds them
// (sorted by key unless it was made to keep insertion order).

#include <string>

#include "json/value/value.h"

namespace hv::json {

enum class Style {
  Compact,  // no spaces at all: {"a":[1,2]}
  Pretty,   // two spaces per level, one member or element per line, ": "
            // between key and value, [] and {} when empty; no final line feed
};

std::string to_text(const Value& value, Style style = Style::Compact);
// With Style::Pretty and a `depth`, the text is indented as it would be
// `depth` levels deep inside an enclosing document: every line after the
// first starts 2 * depth spaces further in (the first follows whatever `out`
// already ends with). A document can so be written one member at a time.
void append_text(std::string& out, const Value& value, Style style = Style::Compact, int depth = 0);

}  // namespace hv::json
