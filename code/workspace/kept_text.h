#pragma once
// Unsaved document text kept over the program's end. A window's close asks
// about unsaved documents; a program ended from outside (a signal, a session
// that logs out) cannot ask, so each document with unsaved changes is
// written to the project's kept-text folder, and taken back, as an edit of
// the file's text, when that file opens again.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code/workspace/document.h"

namespace hv::code {

inline constexpr std::string_view kKeptTextFolder = ".halvern/unsaved";

// Writes the present text of every document with unsaved changes; one line
// for a person for each that could not be kept.
std::vector<std::string> keep_unsaved_text(const std::vector<CodeDocument>& documents,
                                           const std::filesystem::path& root);

// The text kept for `path`, taken out of the folder; none when nothing was
// kept (or it cannot be read, which leaves it there).
std::optional<std::string> take_kept_text(const std::filesystem::path& root, std::string_view path);

}  // namespace hv::code
