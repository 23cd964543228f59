/*
 * Turns attachments into the labelled blocks that go to the model. attachment_part is the way in:
 * a pasted text is fenced as it stands, while a path goes through file_block, which picks the
 * wording from the file's kind, its size and whether it lies in the game folder. An asset from
 * outside is copied in on the way, so building a block can write to disk. The functions keep no
 * state between calls; the list of attachments belongs to the caller.
 */
#include "editor/chat/attachments.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "editor/values/file_kind.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/text/utf8.h"

namespace hv::editor {

namespace fs = std::filesystem;

namespace {

struct KindPlace {
  std::string_view word;
  std::string_view folder;
};

// Kinds without a folder of their own give none. That includes Text, so a text file above the
// quoting limit ends up named with its size and "not read".
std::optional<KindPlace> asset_place(FileKind kind) {
  switch (kind) {
    case FileKind::Model: return KindPlace{"model", "models"};
    case FileKind::Image: return KindPlace{"texture", "textures"};
    case FileKind::Audio: return KindPlace{"sound", "sounds"};
    default: return std::nullopt;
  }
}

std::string shown(const fs::path& path) { return lossy_utf8(path.string()); }

std::string fenced(std::string_view head, std::string_view text) {
  std::string block(head);
  block += "\n```\n";
  block += text;
  block += "\n```";
  return block;
}

// Copies `source` to a temporary beside `target` and gives it the target's
// name only if nothing took that name meanwhile: no half-copied file ever
// carries an asset's name, and no file is overwritten.
Status copy_as_new_file(const fs::path& source, const fs::path& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(system_error_text(errno));
  Result<AtomicFile> out = AtomicFile::create(target, {.make_folders = false, .prefix = "."});
  if (!out) {
    ::close(in);
    return std::unexpected(out.error());
  }
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read's error is kept first.
      const int err = errno;
      ::close(in);
      return fail(system_error_text(err));
    }
    if (n == 0) break;
    if (Status written = out->write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !written) {
      ::close(in);
      return written;
    }
  }
  ::close(in);
  return out->commit_new();
}

// Compares places, not contents, with links resolved. A path that cannot be resolved, such as a
// link to nothing, counts as a different file.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  const fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

// The copy's place in the game folder: the name itself, else the stem with
// "-2", "-3", ... before the extension; a file already there is used as it is.
Result<std::string> copy_into_game_folder(const fs::path& source, const fs::path& game_folder,
                                          std::string_view subfolder) {
  const fs::path folder = game_folder / subfolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("could not create " + shown(folder) + ": " + ec.message());
  if (!source.has_filename()) return fail(shown(source) + " has no file name");
  // The copy's name is made valid UTF-8 even when the source's is not, because it is returned as
  // text and must match the file on disk exactly.
  const std::string stem = lossy_utf8(source.stem().string());
  const std::string extension = lossy_utf8(source.extension().string());
  // With another rock.png in place, the names tried are rock.png, rock-2.png, rock-3.png. The loop
  // ends at the first free one, at the source itself, or at an error other than a taken name.
  for (unsigned counter = 1;; ++counter) {
    const std::string name = counter == 1 ? stem + extension : stem + "-" + std::to_string(counter) + extension;
    const fs::path candidate = folder / name;
    std::error_code exists_error;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    if (fs::exists(fs::symlink_status(candidate, exists_error))) {
      if (same_file(candidate, source)) return std::string(subfolder) + "/" + name;
      continue;
    }
    // The retry below knows a taken name by the error's exact text, so copy_as_new_file must pass
    // that text on without adding to it.
    Status copied = copy_as_new_file(source, candidate);
    if (copied) return std::string(subfolder) + "/" + name;
    // Another writer took the name between the look and the rename.
    if (copied.error().message == system_error_text(EEXIST)) continue;
    return fail("could not copy " + shown(source) + " to " + shown(candidate) + ": " + copied.error().message);
  }
}

Result<std::string> file_block(const fs::path& path, const std::optional<fs::path>& game_folder) {
  std::error_code ec;
  // status follows links, so a link to a regular file is accepted, while folders, pipes and
  // devices are refused before anything opens them.
  const fs::file_status status = fs::status(path, ec);
  if (ec) return fail("could not read " + shown(path) + ": " + ec.message());
  if (!fs::is_regular_file(status)) return fail(shown(path) + " is not a file");
  const std::uint64_t bytes = fs::file_size(path, ec);
  if (ec) return fail("could not read " + shown(path) + ": " + ec.message());
  const FileKind kind = file_kind_for_path(path);
  const std::string size = size_text(bytes);
  // Empty both when no folder is given and when the file lies outside it; the asset cases below
  // tell the two apart by testing game_folder first.
  const std::optional<std::string> inside =
      game_folder ? relative_to_game_folder(path, *game_folder) : std::optional<std::string>();
  if (kind == FileKind::Text && bytes <= kAttachedTextBytes) {
    Result<std::string> text = read_file(path, kAttachedTextBytes + 1);
    if (!text) return fail("could not read " + shown(path) + " as text: " + text.error().message);
    if (lossy_utf8(*text) != *text)
      return fail("could not read " + shown(path) + " as text: it is not UTF-8");
    return fenced("Attached file " + inside.value_or(shown(path)) + ":", *text);
  }
  const std::optional<KindPlace> place = asset_place(kind);
  if (!place) return "Attached file: " + shown(path) + " (" + size + ", not read)";
  const std::string word(place->word);
  if (!game_folder) return "Attached " + word + ": " + shown(path) + " (" + size + ")";
  if (inside) return "Attached " + word + ": " + *inside + " (" + size + "), in the game folder";
  // A texture rock.png of 12345 bytes from outside gives "Attached texture: textures/rock.png (12
  // KB), copied into the game folder", or textures/rock-2.png when another file has the first
  // name.
  Result<std::string> copy = copy_into_game_folder(path, *game_folder, place->folder);
  if (!copy) return std::unexpected(copy.error());
  return "Attached " + word + ": " + *copy + " (" + size + "), copied into the game folder";
}

}  // namespace

Attachment Attachment::file(fs::path path) {
  Attachment a;
  a.kind = Kind::File;
  a.path = std::move(path);
  return a;
}

Attachment Attachment::pasted(std::string name, std::string text) {
  Attachment a;
  a.kind = Kind::Text;
  a.name = std::move(name);
  a.text = std::move(text);
  return a;
}

// Paths are compared as written, without resolving links or "..". The list grows inside the loop,
// so a path repeated within `paths` is also added once.
void add_attachments(std::vector<Attachment>& list, const std::vector<fs::path>& paths) {
  for (const fs::path& path : paths) {
    const bool there = std::any_of(list.begin(), list.end(), [&](const Attachment& a) {
      return a.kind == Attachment::Kind::File && a.path == path;
    });
    if (!there) list.push_back(Attachment::file(path));
  }
}

void attach_pasted_text(std::vector<Attachment>& list, std::string text) {
  // Only texts count: two files and one text in the list make the next paste pasted-2.txt.
  const auto texts = std::count_if(list.begin(), list.end(),
                                   [](const Attachment& a) { return a.kind == Attachment::Kind::Text; });
  list.push_back(Attachment::pasted("pasted-" + std::to_string(texts + 1) + ".txt", std::move(text)));
}

std::string attachment_display_name(const Attachment& attachment) {
  if (attachment.kind == Attachment::Kind::Text) return attachment.name;
  if (!attachment.path.has_filename()) return shown(attachment.path);
  return shown(attachment.path.filename());
}

std::optional<std::string> relative_to_game_folder(const fs::path& file, const fs::path& folder) {
  std::error_code ef, eg;
  const fs::path f = fs::canonical(file, ef), g = fs::canonical(folder, eg);
  if (ef || eg) return std::nullopt;
  auto fi = f.begin();
  // Whole path steps are compared, not characters, so /games/rock2/a.png is not taken to lie in
  // /games/rock. Afterwards `fi` stands at the first step below the folder.
  for (auto gi = g.begin(); gi != g.end(); ++gi, ++fi) {
    if (gi->empty()) continue;  // the empty last step of a folder written with "/"
    if (fi == f.end() || *fi != *gi) return std::nullopt;
  }
  fs::path rest;
  for (; fi != f.end(); ++fi) rest /= *fi;
  if (rest.empty()) return std::nullopt;
  std::string text = lossy_utf8(rest.generic_string());
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  // Whole KB are cut, not rounded: 2047 bytes give "1 KB" and 1048575 give "1023 KB". From 1048576
  // up one decimal is kept, so 1572864 gives "1.5 MB".
  if (bytes < 1048576) return std::to_string(bytes / 1024) + " KB";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return buffer;
}

Result<AttachmentPart> attachment_part(const Attachment& attachment, const std::optional<fs::path>& game_folder) {
  AttachmentPart part;
  part.label = attachment_display_name(attachment);
  if (attachment.kind == Attachment::Kind::Text) {
    part.content = fenced("Attached text " + attachment.name + ":", attachment.text);
    return part;
  }
  Result<std::string> block = file_block(attachment.path, game_folder);
  if (!block) return std::unexpected(block.error());
  part.content = std::move(*block);
  return part;
}

}  // namespace hv::editor
