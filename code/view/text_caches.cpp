// The view's highlighting of the current document, brought along by the
// document's edits: typing a character into a large file reads its changed
// line again, not the whole text.

#include "code/view/workshop_view.h"

namespace hv::code {

namespace {

bool same_text(const CachedText& c, const CodeDocument& d) {
  return c.valid && c.path == d.path && c.text_serial == d.text_serial;
}

// The edits since a cache's version, each handed to `note`; false when they
// are no longer kept.
template <class Note>
bool follow(const CachedText& c, const CodeDocument& d, Note note) {
  if (!same_text(c, d)) return false;
  if (c.version == d.version) return true;
  const auto since = d.edits_since(c.version);
  if (!since) return false;
  for (auto it = since->first; it != since->second; ++it) note(it->lines);
  return true;
}

}  // namespace

void refresh_text_caches(WorkshopView& v, const CodeDocument& d) {
  HighlightCache& h = v.highlight;
  if (h.lines.language() == d.language && follow(h.of, d, [&](const auto& lines) { h.lines.note(lines); }))
    h.lines.settle(d.text);
  else
    h.lines.build(d.text, d.language);
  h.of = CachedText::of_document(d);
}

}  // namespace hv::code
