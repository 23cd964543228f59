#pragma once
// Unsaved document text kept aside, so that it outlives the program. While
// the program runs, a document's unsaved text is written to the project's
// kept-text folder a few seconds after it changes, and removed once the
// document is saved, back to its file's text or closed. As the program ends
// without the close's question (a signal, a session that logs out) every
// unsaved document is written at once; after the person's Don't Save none
// is kept. When a file opens, the text kept for it comes back as an edit of
// the file's text, after a crash as after a signal, and stays kept as it is
// until one of those removes it or the text changes. Beside each text, in a
// folder of its own, is the hash of the file's text its edits were made
// on: a file that changed since then comes back as a document whose file
// changed on disk, so that the edits do not go over the change unasked.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/workspace/document.h"
#include "platform/core/result.h"

namespace hv::code {

inline constexpr std::string_view kKeptTextFolder = ".halvern/unsaved";
inline constexpr std::string_view kKeptBaseFolder = ".halvern/unsaved-base";
inline constexpr std::chrono::seconds kKeepTextEvery{5};

// Writes the present text of every document with unsaved changes that is not
// kept as it stands; one line for a person for each that could not be.
std::vector<std::string> keep_unsaved_text(std::vector<CodeDocument>& documents, const std::filesystem::path& root);
// Removes what is kept for every document: the person chose not to save.
void drop_kept_text(std::vector<CodeDocument>& documents, const std::filesystem::path& root);
// Keeps `text` as unsaved edits of `path` made on the file's text
// `file_text`, for unsaved work held outside any document (a form over the
// file): the file's next opening brings it back as it does a document's.
Status keep_file_text(const std::filesystem::path& root, std::string_view path, std::string_view text,
                      std::string_view file_text);

struct KeptText {
  std::string text;
  // The hash of the file's text the edits were made on; none when it was
  // not kept (an earlier version kept none).
  std::optional<uint64_t> base;
};

// The paths whose unsaved text is kept, sorted: what the program's last end
// left, for the Workshop to open again when it first shows, so that the
// edits come back without the person having to know which files they were.
std::vector<std::string> kept_text_paths(const std::filesystem::path& root);

// The text kept for `path`, left in the folder until the document it comes
// back into is saved, dropped or kept again; none when nothing was kept (or
// it cannot be read).
std::optional<KeptText> read_kept_text(const std::filesystem::path& root, std::string_view path);

}  // namespace hv::code
