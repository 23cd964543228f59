/*
 * Finds the embedded texts by name and builds the Docs view from them.
 */
#include "editor/docs/docs_texts.h"

#include "editor/docs/docs_pages.h"

namespace hv::editor {
// Names must match exactly, and the first match wins. The view points into the embedded bytes,
// which are not copied.
std::string_view find_embedded_text(const EmbeddedText* texts, std::size_t count, std::string_view name) {
  for (std::size_t i = 0; i < count; ++i)
    if (name == texts[i].name) return {reinterpret_cast<const char*>(texts[i].data), texts[i].size};
  return {};
}

std::string_view docs_guide_text() { return find_embedded_text(kEmbeddedTexts, kEmbeddedTextCount, "guide"); }
std::string_view docs_reference_text() {
  return find_embedded_text(kEmbeddedTexts, kEmbeddedTextCount, "agents");
}

DocsView build_docs_pages() { return build_docs_pages(docs_guide_text(), docs_reference_text()); }

}  // namespace hv::editor
