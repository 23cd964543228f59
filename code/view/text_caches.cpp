// The view's line table, highlight runs and words of the current document,
// brought along by the document's last edits: typing a character into a
// large file reads its changed lines again, not the whole text.

#include "code/syntax/highlight_code.h"
#include "code/view/workshop_view.h"

namespace hv::code {

namespace {

bool same_text(const std::string& path, uint64_t serial, const CodeDocument& d) {
  return path == d.path && serial == d.text_serial;
}

}  // namespace

void refresh_text_caches(WorkshopView& v, const CodeDocument& d, const SyntaxPalette& palette) {
  LineTable& lines = v.lines;
  HighlightCache& h = v.highlight;
  DocumentWords& words = v.words;
  const bool lines_current = same_text(lines.path, lines.text_serial, d) && lines.version == d.version &&
                             !lines.starts.empty();
  if (!lines_current) {
    std::optional<std::span<const TextSplice>> since;
    if (same_text(lines.path, lines.text_serial, d) && !lines.starts.empty()) since = d.splices_since(lines.version);
    const bool highlight_follows = since && h.valid && same_text(h.path, h.text_serial, d) &&
                                   h.version == lines.version && h.language == d.language && h.palette == palette;
    const bool words_follow = since && words.built && same_text(words.path, words.text_serial, d) &&
                              words.version == lines.version;
    if (since && !since->empty()) {
      const TextSplice splice = combine_splices(*since);
      const RowChange rows = update_line_table(lines, d.text, splice);
      if (highlight_follows) {
        update_highlight_runs(h.runs, d.text, d.language, splice.start, splice.old_end, splice.new_end);
        h.version = d.version;
      }
      if (words_follow) {
        words.update(d.text, lines, rows);
        words.version = d.version;
      }
    } else {
      build_line_table(lines, d.text);
    }
    if (!words_follow) words.built = false;
    lines.path = d.path;
    lines.text_serial = d.text_serial;
    lines.version = d.version;
    // Local completion reads the words: built with the text's other caches,
    // so that the first completion in a large file does not wait for them.
    if (!words.built && !is_server_language(d.language)) ensure_words(v, d);
  }
  if (!(h.valid && same_text(h.path, h.text_serial, d) && h.version == d.version && h.language == d.language &&
        h.palette == palette)) {
    h.path = d.path;
    h.text_serial = d.text_serial;
    h.version = d.version;
    h.language = d.language;
    h.palette = palette;
    h.runs = highlight_runs(d.text, d.language);
    h.valid = true;
  }
}

void ensure_words(WorkshopView& v, const CodeDocument& d) {
  DocumentWords& words = v.words;
  if (words.built && same_text(words.path, words.text_serial, d) && words.version == d.version) return;
  words.build(d.text, v.lines);
  words.path = d.path;
  words.text_serial = d.text_serial;
  words.version = d.version;
}

}  // namespace hv::code
