#pragma once
// What goes with the user's next message besides its text: files chosen in
// the dialog or dropped on the window, and long pastes kept as texts. On
// sending, each becomes a block of the message: a small text file quoted,
// a model, texture or sound named by its place in the game folder (copied
// in first when it lies outside), anything else named with its size.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/result.h"

namespace hv::editor {

// A text file larger than this is named, not read.
inline constexpr std::uint64_t kAttachedTextBytes = 262144;

struct Attachment {
  enum class Kind { File, Text };
  Kind kind = Kind::File;
  std::filesystem::path path;  // File
  std::string name;            // Text: "pasted-{n}.txt"
  std::string text;            // Text

  static Attachment file(std::filesystem::path path);
  static Attachment pasted(std::string name, std::string text);
};

// What a message carries of one attachment: its name for the transcript
// and its block for the model.
struct AttachmentPart {
  std::string label;
  std::string content;
};

// What the file dialog answers: the chosen paths, or why it could not
// open; a cancelled dialog closes its channel without an answer.
struct FileDialogAnswer {
  std::vector<std::filesystem::path> paths;
  std::string error;
};

// Appends each path as a file unless an equal path is attached already.
void add_attachments(std::vector<Attachment>& list, const std::vector<std::filesystem::path>& paths);
// Appends a text named "pasted-{n}.txt", n one more than the texts already listed.
void attach_pasted_text(std::vector<Attachment>& list, std::string text);

// A file's name (its whole path when it has none), a text's name.
std::string attachment_display_name(const Attachment& attachment);
// The file's place in the folder with "/" separators, both made canonical;
// none when it lies outside or either cannot be made canonical.
std::optional<std::string> relative_to_game_folder(const std::filesystem::path& file,
                                                   const std::filesystem::path& folder);
// "1023 B", "1 KB", "1.5 MB".
std::string size_text(std::uint64_t bytes);

// The block of one attachment; a file that cannot be read or copied gives
// the error text the transcript shows.
Result<AttachmentPart> attachment_part(const Attachment& attachment,
                                       const std::optional<std::filesystem::path>& game_folder);

}  // namespace hv::editor
