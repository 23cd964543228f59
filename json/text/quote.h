#pragma once
// Quoting texts for JSON, and the message quoting of platform/text that
// readers and writers name values with.

#include <string>
#include <string_view>

#include "platform/text/quote.h"
#include "platform/text/utf8.h"

namespace hv::json {

using ::hv::append_quoted;
using ::hv::append_utf8;
using ::hv::count_chars;
using ::hv::decode_utf8;
using ::hv::quote;

// A JSON string literal: \" \\ \b \f \n \r \t, \u00XX (lower-case hex) for
// the other control characters below U+0020; bytes that are not UTF-8 become
// U+FFFD, so the text always reads back; everything else unchanged.
std::string json_quote(std::string_view text);
void append_json_string(std::string& out, std::string_view text);

}  // namespace hv::json
