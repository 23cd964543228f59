#pragma once
// An edit as a language server takes it in an incremental
// "textDocument/didChange": each stretch of lines the edit touched becomes
// one change that replaces those whole lines, from the first one's start
// to the last one's end, with the lines as the edit left them, in the
// text's disk form (leading tabs and CR LF restored as the file had them).
// The stretches go last first, so each range is where the server's text
// still has it.

#include <cstdint>
#include <span>
#include <string>

#include "code/lsp/positions.h"
#include "code/text/line_changes.h"

namespace hv::code {

class TextRope;

struct DiskForm {
  bool keep_tabs = false;
  bool crlf = false;
};

// The changes of one edit, which turned `before` into `after` and touched
// `lines`, appended to `out` as compact JSON objects ({"range", "text"}),
// each after a comma unless `out` ends with "[". The bytes of text the
// changes carry.
std::size_t append_content_changes(std::string& out, const TextRope& before, const TextRope& after,
                                   std::span<const LineChange> lines, DiskForm form, PositionEncoding encoding);

}  // namespace hv::code
