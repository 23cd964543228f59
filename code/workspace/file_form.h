#pragma once
// A saved file keeps its own form wherever the person left it as it was.
// The text the editor works on has line feeds only and no tabs; a save
// writes the file's own bytes back for every line, and every part of an
// edited line, that came from the file unchanged, so that a tab inside a
// string or one line's own CR LF in a file of mixed ends is not rewritten
// by an edit elsewhere. What was typed takes the document's form: tabs for
// the leading spaces of a file that keeps them, the file's line end.

#include <optional>
#include <string>
#include <string_view>

namespace hv::code {

// `raw` is the file as read or saved, `saved` its normalized text and
// `text` the text to save. Nothing when `saved` is not `raw` normalized.
std::optional<std::string> keep_file_form(std::string_view raw, std::string_view saved, std::string_view text,
                                          bool keep_tabs, bool crlf);

}  // namespace hv::code
