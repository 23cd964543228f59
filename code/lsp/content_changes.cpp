/*
 * Builds the change objects by appending JSON text straight to the caller's string, without making
 * JSON values. Ranges are measured on the text before the edit and the replacement is read from
 * the text after it.
 */
#include "code/lsp/content_changes.h"

#include "code/text/tabs.h"
#include "code/text/text_rope.h"
#include "json/text/json_quote.h"

namespace hv::code {

namespace {

void append_position(std::string& out, uint64_t line, uint64_t character) {
  out += R"({"character":)";
  out += std::to_string(character);
  out += R"(,"line":)";
  out += std::to_string(line);
  out += '}';
}

}  // namespace

std::size_t append_content_changes(std::string& out, const TextRope& before, const TextRope& after,
                                   std::span<const LineChange> lines, DiskForm form, PositionEncoding encoding) {
  std::size_t carried = 0;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const std::string old_last = before.line_text(it->old_last);
    // The end is counted on the line as the server holds it: with tabs kept, the editor's spaces
    // must become tabs again first, or the range would run past the line's end.
    const uint64_t end = position_units(form.keep_tabs ? spaces_to_tabs(old_last) : old_last, encoding);
    const std::string text =
        after.bytes(after.line_start(it->new_first).bytes, after.line_end(it->new_last).bytes);
    if (!out.ends_with('[')) out += ',';
    out += R"({"range":{"end":)";
    append_position(out, it->old_last, end);
    out += R"(,"start":)";
    append_position(out, it->first, 0);
    out += R"(},"text":")";
    json::append_json_escaped(out, text, {.line_end = form.crlf ? "\\r\\n" : "\\n",
                                          .spaces_per_tab = form.keep_tabs ? 4u : 0u});
    out += "\"}";
    // Counts the editor's bytes, before tabs, CR LF and JSON escapes change the length.
    carried += text.size();
  }
  return carried;
}

}  // namespace hv::code
